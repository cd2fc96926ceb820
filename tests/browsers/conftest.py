"""Fixtures of the session module's suites: real headless Chromium sessions
through the default "chrome" extension, against pages served on 127.0.0.1."""
import os

import pytest

from parameter import CONFIG
from support.config_items import config  # noqa: F401
from support.markers import starts_browser
from support.processes import process_tree, still_running

PAGES = {
    "/": "<html><head><title>Главная</title></head><body><p id='greeting'>hello</p>"
         "<script>console.log('page says hi')</script></body></html>",
    "/page": "<html><head><title>Page</title></head><body><h1>inner</h1></body></html>",
    "/slash/": "<html><head><title>Slash</title></head><body></body></html>",
}


class FakeTest:
    """What a session needs of a test: its window size, its data and truth."""

    def __init__(self, size=(1024, 700)):
        self.size = size
        self.data = {"key": "value"}
        self.cleared = 0

    def clear(self):
        self.cleared += 1
        self.data.clear()

    def __bool__(self):
        return True


@pytest.fixture
def fake_test():
    return FakeTest


@pytest.fixture(scope="session")
def headless_chrome(chromium_extension):
    """The chrome extension, headless for the whole test session."""
    saved = CONFIG.HEADLESS
    CONFIG.HEADLESS = True
    yield chromium_extension
    CONFIG.HEADLESS = saved


@pytest.fixture(scope="module")
def site():
    """One page server for a module of tests."""
    from support.webserver import Reply, WebServer
    routes = dict(PAGES)
    routes["/missing"] = Reply(404, b"<html><head><title>nope</title></head></html>")
    routes["/broken"] = Reply(500, b"<html><head><title>broken</title></head></html>")
    routes["/teapot"] = Reply(418, b"tea")
    routes["/moved"] = Reply(302, b"", headers={"Location": "/page"})
    routes["/cookie"] = Reply(body=b"<html><body>c</body></html>",
                              headers={"Set-Cookie": "served=yes; Path=/"})
    server = WebServer(routes)
    yield server
    server.stop()


def session_processes(session):
    """The session's driver process and everything it started."""
    return process_tree(session._browser_obj._driver.service.process.pid)


@pytest.fixture
def processes_of():
    """The processes of a session: its driver and what it started."""
    return session_processes


@pytest.fixture(scope="module")
@starts_browser
def browser(headless_chrome, site):
    """One live session shared by a module's page tests; each test leaves it
    on a page of its own choosing. Closing it leaves no process behind (other
    suites may run browsers at the same time, so only this session's own
    processes are watched)."""
    import browsers
    session = browsers.Browser("chrome")
    pids = session_processes(session)
    yield session
    if session:
        session.sync_close()
    assert not still_running(pids)


@pytest.fixture
def page(browser, site, config):
    """The shared session on the server's front page, with the base address
    set to the server."""
    config.BASE_URL = site.base_url
    browser.get_url("/")
    return browser


@pytest.fixture
def temp_entries():
    """Lists the entries of the temporary folder."""
    import tempfile
    return lambda: set(os.listdir(tempfile.gettempdir()))
