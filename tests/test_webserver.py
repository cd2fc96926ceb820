"""The test harness's own web server, which later suites rely on."""
import socket
import struct
import threading
import time
import urllib.error
import urllib.request

import pytest

from support.webserver import Reply


def test_routes_files_and_records(web_server, tmp_path):
    (tmp_path / "page.html").write_text("<title>t</title>")
    srv = web_server({"/a": "alpha", "/gone": Reply(410, b"x", {"X-Y": "1"})}, directory=tmp_path)
    assert urllib.request.urlopen(srv.url("/a?q=1")).read() == b"alpha"
    assert urllib.request.urlopen(srv.url("/page.html")).read() == b"<title>t</title>"
    for path, code in (("/gone", 410), ("/missing", 404), ("/../etc/passwd", 404)):
        try:
            urllib.request.urlopen(srv.url(path))
        except urllib.error.HTTPError as e:
            assert e.code == code
        else:
            raise AssertionError(path)
    assert [r[1] for r in srv.requests][:2] == ["/a?q=1", "/page.html"]


def handlers_done(timeout=20):
    deadline = time.monotonic() + timeout
    while any("process_request_thread" in t.name for t in threading.enumerate()):
        assert time.monotonic() < deadline, "a request handler still runs"
        time.sleep(0.02)


@pytest.mark.parametrize("kind", ["web_server", "hub"])
def test_a_connection_its_client_resets_leaves_no_traceback(request, capsys, kind):
    if kind == "web_server":
        url = request.getfixturevalue(kind)({"/": "ok"}).url("/")
    else:
        url = request.getfixturevalue(kind)().url + "/status"
    port = int(url.split(":")[2].split("/")[0])
    # Half a request, then a reset instead of the rest.
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()
    # The server takes connections in turn: once the next one is answered,
    # the reset one has its handler, and the wait sees it end.
    assert urllib.request.urlopen(url, timeout=20).status == 200
    handlers_done()
    err = capsys.readouterr().err
    assert "ConnectionResetError" not in err and "Traceback" not in err, err
