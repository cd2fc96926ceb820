"""The log-in's user and password never leave the session in what the
reports attach: the browser logs name the page's address too."""
import pytest

from support.webserver import Reply, WebServer

PAGE = ("<html><body><script src='/missing.js'></script>"
        "<script>console.error('no ' + 'luck')</script></body></html>")


def test_browser_logs_hold_no_password(browser):
    server = WebServer({"/": PAGE, "/missing.js": Reply(404, b"")})
    try:
        browser._driver.get(server.url("/").replace("http://", "http://user:secret@"))
        logs = browser.get_logs()
    finally:
        browser._driver.get("about:blank")
        server.stop()
    messages = [entry["message"] for entry in logs["browser"]]
    assert any(server.url("/missing.js") in m for m in messages)
    assert any("no luck" in m for m in messages)
    assert not any("secret" in m or "user" in m for m in messages)


@pytest.mark.parametrize("message, shown", [
    ("http://u:p@h:1/x - Failed", "http://h:1/x - Failed"),
    ("https://u:p@ss@h/x?a=b@c", "https://h/x?a=b@c"),        # the last "@" of the address
    ("a ftp://u@h and http://v:w@k#f", "a ftp://h and http://k#f"),
    ("http://h/p mail a@b.c", "http://h/p mail a@b.c"),       # no user part: unchanged
    ("'http://h' \"x@y\"", "'http://h' \"x@y\""),
    ("no address at all", "no address at all"),
])
def test_user_parts_are_taken_out_of_every_message(page, monkeypatch, message, shown):
    entry = {"level": "SEVERE", "message": message, "source": "network", "timestamp": 1}
    monkeypatch.setattr(page._browser_obj, "get_logs", lambda: {"browser": [entry, 5]})
    assert page.get_logs() == {"browser": [dict(entry, message=shown), 5]}
    assert entry["message"] == message        # the extension's own entry is left alone
