"""Fixtures of the run engine suites: the engine's process-wide state reset
around each test, configuration items set for one test, tests of the test
model to record, and small browser objects for records that need no real
session."""
import pytest


from support.config_items import config  # noqa: F401
from support.engine_browsers import BROWSERS, HAS_SESSION  # noqa: E402
from support.markers import starts_browser

import engine  # noqa: E402  (after the session module is there)
import grammel  # noqa: E402
import parameter  # noqa: E402

needs_session = pytest.mark.skipif(not HAS_SESSION, reason="no browser session module built")


@pytest.fixture(autouse=True)
def fresh_engine():
    """The engine's run state and pool as a new process has them."""
    engine._reset_run_state()
    engine.BrowserManager._POOL_BROWSER.clear()
    yield
    engine._reset_run_state()
    engine.BrowserManager._POOL_BROWSER.clear()


@pytest.fixture
def model():
    """Empty test-model registries before and after a test."""
    grammel._pre_loader()
    yield grammel
    grammel._pre_loader()


class PageObject:
    """A browser object that is no session: it answers what the action record
    reads of one (the page's URL and title, a driver, logs, links) and counts
    screenshots. `is_web_browser()` answers `web`."""

    browser_name = "chrome"
    browser_version = "120.0.6099.71"

    def __init__(self, url="http://127.0.0.1/page", title="Страница", web=True, alive=True,
                 page_status=None):
        self._url = url
        self._title = title
        self._web = web
        self.alive = alive
        self.driver = object()
        self.shots = 0
        self.logs = {"browser": [{"message": "m"}]}
        self.page_status = page_status  # an exception the page-status check raises

    html = "<html></html>"

    def get_cookies(self):
        return {"session": "s1"}

    def test_status_code(self):
        if self.page_status is not None:
            raise self.page_status

    def __bool__(self):
        return self.alive

    @property
    def url(self):
        return self._url

    @property
    def title(self):
        return self._title

    def is_web_browser(self):
        return self._web

    def get_driver(self):
        return self.driver

    def get_links(self):
        return {"video": "http://hub/video"}

    def get_logs(self):
        return dict(self.logs)

    def screenshot(self):
        self.shots += 1
        return b"\x89PNG-shot"

    def get_test(self):
        return self.test


@pytest.fixture
def page_object():
    return PageObject


PAGES = {
    "/": "<html><head><title>Главная</title></head><body><p id='p'>hello</p></body></html>",
    "/next": "<html><head><title>Дальше</title></head><body>next</body></html>",
}


@pytest.fixture(scope="module")
def site():
    """One page server for a module of tests: two pages, a 404 and a 503."""
    from support.webserver import Reply, WebServer
    routes = dict(PAGES)
    routes["/missing"] = Reply(404, b"<html><head><title>nope</title></head></html>")
    routes["/busy"] = Reply(503, b"<html><head><title>busy</title></head></html>")
    routes["/cookie"] = Reply(body=b"<html><head><title>c</title></head><body>c</body></html>",
                              headers={"Set-Cookie": "served=yes; Path=/"})
    server = WebServer(routes)
    yield server
    server.stop()


@pytest.fixture
@starts_browser
def install(tessaly_home, tmp_path):
    """A private install; no process of its runs may outlive the test."""
    from support.private_install import Install
    made = Install(tessaly_home, tmp_path / "inst")
    yield made
    made.end()
    left = made.leftovers()
    made.kill(left)
    assert not left, "processes left behind: %s" % left


@pytest.fixture(scope="module")
def headless(chromium_extension):
    saved = parameter.CONFIG.HEADLESS
    parameter.CONFIG.HEADLESS = True
    yield chromium_extension
    parameter.CONFIG.HEADLESS = saved


@pytest.fixture
@starts_browser
def session(headless, no_leftover_browsers):
    """A real headless Chromium session, closed when the test ends."""
    if not HAS_SESSION:
        pytest.skip("no browser session module built")
    made = BROWSERS.Browser("chrome")
    yield made
    if made:
        made.sync_close()
