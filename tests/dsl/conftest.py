"""Fixtures of the command module's suites: one real headless Chromium
session per test module against a small site on 127.0.0.1, configuration
items set for one test, and records of the run engine made for a command
exactly as the engine makes them."""
import pytest

from support.config_items import config  # noqa: F401
from support.dsl_site import FILE_BODY, PAGES, slow
from support.location_site import session  # noqa: F401
from support.webserver import Reply, WebServer


@pytest.fixture(scope="module")
def site():
    routes = dict(PAGES)
    routes["/file.bin"] = Reply(body=FILE_BODY, content_type="application/octet-stream",
                                headers={"Content-Disposition": "attachment; filename=report.bin"})
    routes["/slow"] = slow
    server = WebServer(routes)
    yield server
    server.stop()


@pytest.fixture
def page(session, site, config):
    """The session in its one window, on the site's main page, with the base
    address set to the site; cookies and local storage of the site empty."""
    config(BASE_URL=site.base_url)
    driver = session._driver
    handles = driver.window_handles
    for handle in handles[1:]:
        driver.switch_to.window(handle)
        driver.close()
    driver.switch_to.window(handles[0])
    session._handles = [handles[0]]
    session.get_url("/")
    session._driver.delete_all_cookies()
    session._driver.execute_script("window.localStorage.clear();")
    return session


@pytest.fixture
def record(model):
    """Runs a command the way the engine does: builds its action record with
    the session, inside a test of the model."""
    import engine
    import grammel

    def make(command, browser, fatality=False):
        test = grammel.TEST["dsl command"](grammel.PRINT("x"), fatality=fatality)
        return engine.ReportData(command, browser, test, None, None)
    return make


@pytest.fixture
def model():
    import grammel
    grammel._pre_loader()
    yield grammel
    grammel._pre_loader()
