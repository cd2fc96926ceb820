"""The page through one live headless session: navigation against the base
address, the status check, the page state, scripts, cookies, logs and
screenshots."""
import pytest
from selenium.common.exceptions import (JavascriptException, StaleElementReferenceException,
                                        TimeoutException)
from selenium.webdriver.common.timeouts import Timeouts

import browsers
import errors

PNG = b"\x89PNG\r\n\x1a\n"


def test_an_ordinary_page_passes_the_status_check(page):
    assert page.test_status_code() is None


@pytest.mark.parametrize("url, path", [
    ("", ""), ("page", "/page"), ("/page", "/page"), ("slash/", "/slash/")])
def test_relative_addresses_against_the_base(page, site, url, path):
    loaded, duration = page.get_url(url)
    assert loaded == site.base_url + path
    assert isinstance(duration, float) and duration >= 0
    assert page.get_driver().current_url.rstrip("/") == (site.base_url + path).rstrip("/")


def test_absolute_addresses_are_loaded_unchanged(page, site, config):
    config.BASE_URL = "http://127.0.0.1:9"
    assert page.get_url(site.url("/page"))[0] == site.url("/page")
    assert page.title == "Page"


def test_without_a_base_address(page, site, config):
    config.unset("BASE_URL")
    with pytest.raises(errors.FatalError) as caught:
        page.get_url("/page")
    assert caught.value.args == ("Не определён базовый URL для /page",)
    bare = site.base_url[len("http://"):] + "/page"
    assert page.get_url(bare)[0] == "http://" + bare and page.title == "Page"


@pytest.mark.parametrize("url", ["", None])
def test_no_address_at_all(page, config, url):
    config.unset("BASE_URL")
    driver = page.get_driver()
    driver.set_page_load_timeout(7)
    with pytest.raises(errors.FatalError) as caught:
        page.get_url(url)
    assert caught.value.args == ("Не определён URL ", url)
    assert driver.timeouts.page_load == 7


def test_no_address_with_a_base_loads_the_base(page, site):
    assert page.get_url(None)[0] == site.base_url and page.title == "Главная"


@pytest.mark.parametrize("timeout, seconds", [(None, 10), (0, 10), (-3, 3), (4, 4)])
def test_page_load_timeout(page, timeout, seconds):
    page.get_url("page", timeout)
    assert page.get_driver().timeouts.page_load == seconds


@pytest.mark.parametrize("path, error, message", [
    ("/missing", errors.Status400, "Страница не найдена. Код - 404"),
    ("/teapot", errors.Status400, "Страница не найдена. Код - 418"),
    ("/broken", errors.Status500, "Ошибка сервера. Код - 500"),
])
def test_error_pages(page, path, error, message):
    with pytest.raises(error) as caught:
        page.get_url(path)
    assert caught.value.args == (message,)
    assert page.url.endswith(path)  # the browser stays on the page


def test_a_redirect_is_judged_by_its_target(page, site):
    assert page.get_url("/moved")[0] == site.url("/moved")
    assert page.title == "Page"


def test_no_request_object_means_no_status(page):
    page.run_js("window.XMLHttpRequest = undefined;")
    assert page.test_status_code() is None


def test_the_password_of_an_address_is_never_shown(page, site):
    address = site.url("/page").replace("http://", "http://user:secret@")
    loaded, _ = page.get_url(address)
    assert "secret" in page.get_driver().current_url  # what Chromium keeps
    assert loaded == site.url("/page") and page.url == site.url("/page")


def test_page_state(page, site):
    assert page.url == site.base_url and page.title == "Главная"
    assert "<p id=\"greeting\">hello</p>" in page.html
    page.get_url("slash/")
    assert page.url == site.url("/slash")
    page.get_driver().get("about:blank")
    assert page.url == "" and page.title == ""


def test_a_closed_window_gives_empty_texts(page):
    driver = page.get_driver()
    main = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.close()
    try:
        assert (page.url, page.title, page.html) == ("", "", "")
        assert page.url_and_title() == ("", "")
        assert page.screenshot() == b""
    finally:
        driver.switch_to.window(main)


def test_other_webdriver_errors_are_fatal(page):
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
    page.run_js("setTimeout(function() { alert('stop'); }, 0);")
    WebDriverWait(page.get_driver(), 5).until(expected_conditions.alert_is_present())
    with pytest.raises(errors.FatalError) as caught:
        page.title
    message, trace = caught.value.args
    assert message == "Невозможно получить заголовок страницы!" and "Alert" in trace
    assert page.title == "Главная"  # the alert was dismissed


def test_scripts(page):
    assert page.run_js("return 6 * 7") == 42
    assert page.run_js("var x = 1;") is None
    assert page.run_js("return [arguments[0], arguments[1]]", 1, "a") == [1, "a"]
    # The DSL's JS command hands all its arguments over as one array.
    assert page.run_js("return [arguments[0], typeof arguments[1]]", (2, "b")) == [
        [2, "b"], "undefined"]
    assert page.run_js("arguments[arguments.length - 1](arguments[0] + 1)", 6,
                       sync=False) == 7
    element = page.get_driver().find_element("id", "greeting")
    assert page.run_js("return arguments[0].textContent", element) == "hello"


def test_script_errors(page):
    with pytest.raises(errors.Failed) as caught:
        page.run_js("throw new Error('bad')")
    message, trace = caught.value.args
    assert message == "Ошибка выполнения!" and "JavascriptException" in trace
    assert isinstance(caught.value.__context__, JavascriptException)
    assert page.run_js("throw new Error('bad')", ignor_except=JavascriptException) is None
    assert page.run_js("throw new Error('bad')", ignor_except=(TimeoutException,
                                                               JavascriptException)) is None


def test_script_timeout_is_restored(page, config):
    config.SCRIPT_TIMEOUT = 20.0
    with pytest.raises(errors.Failed) as caught:
        page.run_js("var done = arguments[0];", sync=False, timeout=-1)
    assert caught.value.args[0] == "Ошибка выполнения!" and "Timeout" in caught.value.args[1]
    assert page.get_driver().timeouts.script == 20
    assert page.run_js("return 1", timeout=3) == 1
    assert page.get_driver().timeouts.script == 20


def script_calls(page, call):
    """The WebDriver commands of `call`, with the script time-out each sets."""
    from support.webdriver_commands import commands
    with commands(page) as sent:
        try:
            call()
        except errors.Failed:
            pass
    return sent


@pytest.mark.parametrize("call, sent", [
    # The driver has the configured time-out already: only the script.
    (lambda page: page.run_js("return 1"), ["w3cExecuteScript"]),
    (lambda page: page.run_js("return 1", timeout=0), ["w3cExecuteScript"]),
    # A time-out of its own: set, and set back.
    (lambda page: page.run_js("return 1", timeout=3),
     ["setTimeouts", "w3cExecuteScript", "setTimeouts"]),
    # A failed script: set back whatever was set before.
    (lambda page: page.run_js("throw new Error('bad')"), ["w3cExecuteScript", "setTimeouts"]),
    (lambda page: page.run_js("throw new Error('bad')", ignor_except=JavascriptException),
     ["w3cExecuteScript", "setTimeouts"]),
], ids=["configured", "zero", "own", "failed", "ignored"])
def test_the_script_timeout_is_set_only_when_it_changes(page, config, call, sent):
    page.run_js("return 0")  # the session's driver has the configured time-out
    assert script_calls(page, lambda: call(page)) == sent
    assert page.get_driver().timeouts.script == config.SCRIPT_TIMEOUT


def test_a_changed_configured_timeout_is_set_before_the_script(page, config):
    page.run_js("return 0")
    config.SCRIPT_TIMEOUT = 20.0
    assert script_calls(page, lambda: page.run_js("return 1")) == ["setTimeouts",
                                                                    "w3cExecuteScript"]
    assert page.get_driver().timeouts.script == 20


# How a step function of a tester's sets the session's script time-out itself.
SET_BY_TESTER = {
    "setter": lambda driver: driver.set_script_timeout(1),
    "timeouts": lambda driver: setattr(driver, "timeouts", Timeouts(script=1)),
    "command": lambda driver: driver.execute("setTimeouts", {"script": 1000}),
}


@pytest.mark.parametrize("how", list(SET_BY_TESTER))
def test_a_script_timeout_set_by_others_is_set_back_before_the_next_script(page, config, how):
    page.run_js("return 0")
    SET_BY_TESTER[how](page.get_driver())
    assert script_calls(page, lambda: page.run_js("return 1")) == ["setTimeouts",
                                                                    "w3cExecuteScript"]
    assert page.get_driver().timeouts.script == config.SCRIPT_TIMEOUT
    # Another time-out set changes nothing for scripts.
    page.get_driver().implicitly_wait(0)
    assert script_calls(page, lambda: page.run_js("return 1")) == ["w3cExecuteScript"]


@pytest.mark.browser  # the hub's driver
def test_a_hub_sessions_script_timeout_is_known_as_well(chromium_extension, config, hub, site):
    from support.hub import chromium_hub
    chromium_hub(hub, config)
    remote = browsers.Browser("chrome")
    try:
        assert not remote._browser_obj.is_local_browser
        remote.run_js("return 0")
        assert script_calls(remote, lambda: remote.run_js("return 1")) == ["w3cExecuteScript"]
        remote.get_driver().set_script_timeout(1)
        assert script_calls(remote, lambda: remote.run_js("return 1")) == ["setTimeouts",
                                                                            "w3cExecuteScript"]
        assert remote.get_driver().timeouts.script == config.SCRIPT_TIMEOUT
    finally:
        remote.sync_close()


def test_keyword_only_script_options(page):
    with pytest.raises(TypeError):
        page.run_js(js="return 1", sync=True, bogus=1)


def test_cookies(page, site):
    page.del_cookies()
    assert page.get_cookies() == {}
    page.set_cookies({"name": "a", "value": "1"})
    record = page.get_cookies("a")
    assert isinstance(record, browsers.Cookies)
    assert record == "1" and record["name"] == "a" and str(record) == "Cookie{a : 1}"
    assert record["path"] == "/" and record["secure"] is False and record["httpOnly"] is False
    page.set_cookies([{"name": "b", "value": "2", "sameSite": "strict"},
                      {"name": "c", "value": "3", "max_age": 0, "secure": True}])
    table = page.get_cookies("")
    assert set(table) == {"a", "b", "c"}
    assert table["b"]["sameSite"] == "Strict" and table["c"]["secure"] is True
    assert all(isinstance(v, browsers.Cookies) and v["name"] == k for k, v in table.items())
    page.del_cookies("a", "a", "b")
    assert set(page.get_cookies()) == {"c"}
    page.del_cookies()
    assert page.get_cookies() == {}


def test_cookies_a_page_sets(page, site):
    page.del_cookies()
    page.get_url("/cookie")
    assert page.get_cookies("served") == "yes"
    page.del_cookies()


class KeysRefuse:
    """A description whose look-up of keys fails with its own error."""
    @property
    def keys(self):
        raise ZeroDivisionError("keys")


@pytest.mark.parametrize("cookie, error", [
    ({"value": "1"}, TypeError), ({"name": "x", "value": "1", "expiration": 1}, TypeError),
    ("name=x", TypeError), ({1: "x"}, TypeError), (KeysRefuse(), ZeroDivisionError)])
def test_bad_cookie_descriptions(page, cookie, error):
    with pytest.raises(error):
        page.set_cookies(cookie)


def test_a_missing_cookie_reads_as_none(page):
    assert page.get_cookies("no-such-cookie") is None


def test_logs(page):
    page.get_url("")
    logs = page.get_logs()
    assert any("page says hi" in e["message"] for e in logs["browser"])
    assert all(logs.values())


def test_empty_logs_are_left_out(page, monkeypatch):
    monkeypatch.setattr(page._browser_obj, "get_logs",
                        lambda: {"a": [], "b": [[], []], "c": [1], "d": None})
    assert page.get_logs() == {"c": [1]}


@pytest.mark.parametrize("selector", ["", None, []])
def test_window_screenshot(page, selector):
    image = page.screenshot(selector)
    assert isinstance(image, bytes) and image.startswith(PNG)
    assert page.screenshot().startswith(PNG)


class Shots(browsers.Browser):
    """A session whose element search is scripted: each search gives the
    next of `found` (an element, or an error to raise)."""
    found = []

    def get_element(self, selector, wait_timeout=None):
        item = type(self).found.pop(0)
        if isinstance(item, BaseException):
            raise item
        return item


class Element:
    def __init__(self, stale=False):
        self.stale = stale

    @property
    def screenshot_as_png(self):
        if self.stale:
            raise StaleElementReferenceException("re-rendered")
        return PNG + b"element"


@pytest.fixture
def shots(page, monkeypatch):
    monkeypatch.setattr(page, "__class__", Shots)
    return page


def test_element_screenshot_through_get_element(shots):
    Shots.found = [Element()]
    assert shots.screenshot("id::greeting") == PNG + b"element"


def test_a_stale_element_of_a_text_selector_is_searched_again(shots):
    Shots.found = [Element(stale=True), Element(stale=True), Element()]
    assert shots.screenshot("id::greeting", wait_timeout=5) == PNG + b"element"
    assert Shots.found == []


def test_stale_restarts_end_with_the_wait(shots):
    Shots.found = [Element(stale=True)] * 100000
    assert shots.screenshot("id::greeting", wait_timeout=0.2) == b""


def test_a_stale_element_given_directly_gives_the_empty_image(shots):
    element = Element(stale=True)
    Shots.found = [element]
    assert shots.screenshot(element) == b""


@pytest.mark.parametrize("raised, result", [
    # A selector that matches nothing is the test's mistake: it is reported.
    (TimeoutException("Элемент с селектором 'x' не найден"), TimeoutException),
    (errors.SelectorError("several"), errors.SelectorError)])
def test_element_screenshot_errors(shots, raised, result):
    Shots.found = [raised]
    if isinstance(result, bytes):
        assert shots.screenshot("x") == result
    else:
        with pytest.raises(result):
            shots.screenshot("x")
