"""HTTP helpers against servers on 127.0.0.1."""
import time

import pytest
import requests

import toolkin
from support.webserver import Reply, answer


@pytest.fixture
def site(web_server):
    def slow(handler):
        time.sleep(0.4)
        answer(handler, Reply(body=b'{"slow": true}', content_type=None))
    return web_server({
        "/status": Reply(body=b'{"value": {"ready": true}}', content_type="application/json"),
        "/list": Reply(body=b"[1, 2]"),
        "/null": Reply(body=b"null"),
        "/html": Reply(body=b"<html>not json</html>"),
        "/binary": Reply(body=b"\xff\xfe\xfa"),
        "/empty": Reply(204),
        "/moved": Reply(301, headers={"Location": "/status"}),
        "/fail": Reply(500, b'{"error": 1}'),
        "/notmod": Reply(304),
        "/slow": slow,
    })


def test_get_api_data(site):
    assert toolkin.get_api_data(site.url("/status")) == b'{"value": {"ready": true}}'
    bare = site.url("/status")[len("http://"):]
    assert toolkin.get_api_data(endpoint=bare) == b'{"value": {"ready": true}}'
    assert toolkin.get_api_data(site.url("/moved")) == b'{"value": {"ready": true}}'
    assert toolkin.get_api_data(site.url("/empty")) == b""
    for path in ("/missing", "/fail", "/notmod"):
        assert toolkin.get_api_data(site.url(path)) == ""


def test_get_api_data_leaves_a_scheme_inside_the_text(site):
    with pytest.raises(requests.exceptions.InvalidSchema):
        toolkin.get_api_data("/status?next=http://127.0.0.1/")


def test_get_api_json(site):
    assert toolkin.get_api_json(site.url("/status")) == {"value": {"ready": True}}
    assert toolkin.get_api_json(site.url("/list")) == [1, 2]
    assert toolkin.get_api_json(site.url("/null")) is None
    for path in ("/empty", "/missing", "/fail", "/html", "/binary"):
        assert toolkin.get_api_json(site.url(path), 5) == {}


def test_get_api_json_of_an_answer_that_is_not_text(monkeypatch):
    monkeypatch.setattr(toolkin, "get_api_data", lambda endpoint, timeout: 5)
    assert toolkin.get_api_json("h") == {}


def test_get_api_data_of_an_endpoint_that_is_not_text():
    for endpoint in (None, 5):
        with pytest.raises(TypeError):
            toolkin.get_api_data(endpoint)


def test_time_limits(site):
    with pytest.raises(requests.exceptions.ReadTimeout):
        toolkin.get_api_json(site.url("/slow"), timeout=0.1)
    with pytest.raises(requests.exceptions.ReadTimeout):
        toolkin.get_url_headers(site.url("/slow"), 0.1)
    for no_limit in (0, 0.0, None):
        assert toolkin.get_api_json(site.url("/slow"), no_limit) == {"slow": True}


def test_get_url_headers(site):
    headers = toolkin.get_url_headers(site.url("/status"))
    assert headers["content-type"] == "application/json"
    assert headers["content-length"] == "26"
    assert all(k == k.lower() for k in headers)
    assert ("HEAD", "/status") == site.requests[-1][:2]
    assert toolkin.get_url_headers(site.url("/moved"), 5) == {}
    assert toolkin.get_url_headers(url=site.url("/missing")) == {}


def test_informational_status_counts_as_success(raw_server):
    server = raw_server(b"HTTP/1.1 101 Switching Protocols\r\nX-Kind: raw\r\n\r\n")
    assert toolkin.get_api_data(server.url, 5) == b""
    assert toolkin.get_url_headers(server.url, 5) == {"x-kind": "raw"}


def test_connection_errors_pass(raw_server):
    server = raw_server(b"")
    server.stop()
    with pytest.raises(requests.exceptions.ConnectionError):
        toolkin.get_api_data(server.url)


@pytest.mark.parametrize("url, base, expected", [
    ("https://x.org/a", "http://b", "https://x.org/a"),
    ("file:///tmp/a", "", "file:///tmp/a"),
    ("/x", "http://b", "http://b/x"),
    ("x", "http://b", "http://b/x"),
    ("", "http://b", "http://b"),
    ("x", "http://b/", "http://b//x"),
    ("/x", "http://b/", "http://b//x"),
    ("p", "host:8", "host:8/p"),
    ("host/p", "", "http://host/p"),
    ("", "", "http://"),
    ("HTTP://h", None, "http://HTTP://h"),
    ("ftp://h", "http://b", "http://b/ftp://h"),
    # Schemes that name no host are taken as written, base or not.
    ("data:text/html,<title>x</title>", "http://b", "data:text/html,<title>x</title>"),
    ("data:,a:b@c?d", "", "data:,a:b@c?d"),
    ("DATA:text/plain,x", None, "DATA:text/plain,x"),
    ("about:blank", "http://b", "about:blank"),
    ("chrome://version", "", "chrome://version"),
    ("file:/tmp/a", "http://b", "file:/tmp/a"),
    # ... while a host named so, with its port, is still a host.
    ("about:8080/x", "", "http://about:8080/x"),
    ("data:8080", "http://b", "http://b/data:8080"),
])
def test_normalize_url(url, base, expected):
    assert toolkin.normalize_url(url, base) == expected


@pytest.mark.parametrize("url", ["/x", "//host/x"])
def test_normalize_url_needs_a_base(url):
    with pytest.raises(ValueError) as info:
        toolkin.normalize_url(url)
    assert info.value.args == ("Не определён базовый URL для " + url,)
