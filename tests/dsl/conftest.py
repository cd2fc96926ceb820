"""Fixtures of the command module's suites: one real headless Chromium
session per test module against a small site on 127.0.0.1, configuration
items set for one test, and records of the run engine made for a command
exactly as the engine makes them."""
import time

import pytest

from support.webserver import Reply, WebServer

from support.dsl_site import FILE_BODY, PAGES, slow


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
def config():
    """Sets configuration items for one test (`config(NAME=value)`); the stored
    values are put back afterwards."""
    import parameter
    stored = dict(parameter._CONFIG_DATA)

    def put(**items):
        for name, value in items.items():
            setattr(parameter.CONFIG, name, value)
    yield put
    parameter._CONFIG_DATA.clear()
    parameter._CONFIG_DATA.update(stored)


@pytest.fixture(scope="module")
def session(chromium_extension):
    """One real session on headless Chromium for a test module; none of its
    processes may outlive it."""
    from browsers import Browser
    from parameter import CONFIG
    from support.location_site import running, session_processes
    headless = CONFIG.HEADLESS
    CONFIG.HEADLESS = True
    browser = Browser("chrome")
    try:
        yield browser
    finally:
        pids = session_processes(browser)
        browser.sync_close()
        CONFIG.HEADLESS = headless
        deadline = time.monotonic() + 10
        while running(pids) and time.monotonic() < deadline:
            time.sleep(0.2)
        assert not running(pids)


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
