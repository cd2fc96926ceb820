"""The test harness's own web server, which later suites rely on."""
import urllib.error
import urllib.request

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
