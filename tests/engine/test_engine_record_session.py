"""The action record against a real headless Chromium session and pages
served on 127.0.0.1: every row of the exception-to-flags table comes from a
real failing action, with its statuses and page diagnostics."""
import threading

import pytest
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.support.ui import WebDriverWait
from urllib3.exceptions import HTTPError

import engine
import errors
import grammel
from grammel import ASSERT, FATAL, PRINT, STEP, TEST, WebDSL, Nothing
from parameter import TEST_STATUS

pytestmark = pytest.mark.usefixtures("model")


class Open(WebDSL):
    """Navigates the session: passes, or fails as the session's navigation does."""

    def __init__(self, url):
        self._url = url
        self._data = None

    def __call__(self, browser):
        self._data = browser.get_url(self._url)

    def get_data(self):
        return self._data

    def message(self):
        return ["открыто " + self._url]

    def screenshots(self):
        return [b"own"]

    def timeout(self):
        return 9.0

    def __repr__(self):
        return "OPEN(%r)" % self._url


class WaitFor(WebDSL):
    """Waits in the real driver for something that never comes."""

    def __call__(self, browser):
        WebDriverWait(browser.get_driver(), 0.3, 0.05).until(lambda d: False, "никогда")

    def debug_data(self):
        return [("Ожидание", "  0.3 с\n"), ("Селектор", None)]


class Read(WebDSL):
    """Resolves its argument for the session (an unset value raises)."""

    def __init__(self, arg):
        self._arg = arg

    def __call__(self, browser):
        return grammel.apply(self._arg, browser)


class Gone(WebDSL):
    """A command whose driver connection is lost."""

    def __call__(self, browser):
        raise HTTPError("connection to the driver lost")


def record(obj, browser, test=None, step=None, **kw):
    test = test if test is not None else TEST["session test"](PRINT("x"), fatality=False)
    return engine.ReportData(obj, browser, test, step, None, **kw)


def diagnostics(r):
    return bool(r.page_source), "served" in r.cookies, len(r.screenshot)


def test_a_passing_command(session, site):
    session.get_url(site.base_url + "/")
    before = session.url
    test = TEST["t"](PRINT("x"))
    r = record(Open(site.base_url + "/next"), session, test=test)
    assert r.status == "PASSED" and test.status == TEST_STATUS.PASSED
    assert r.url == before and r.page_name == "Главная"  # before the action
    assert r.value[0] == site.base_url + "/next" and r.message == "открыто " + site.base_url + "/next"
    assert r.screenshot == [b"own"] and r.timeout == 9.0 and r.action_name.startswith("OPEN(")
    assert r.browser_name == "Chrome" and r.browser_version == session.browser_version
    assert r.page_source == "" and r.cookies == {}
    assert session.title == "Дальше"


def test_a_passing_command_in_a_later_attempt_is_retro(session, site):
    test = TEST["t"](PRINT("x"))
    record(Open(site.base_url + "/"), session, test=test, attempt=1)
    assert test.status == TEST_STATUS.RETRO


@pytest.mark.parametrize("action, fatality, status, test_status, first_message", [
    (ASSERT(False, "Проверка не прошла"), False, "FAILED", "FAILED", "Проверка не прошла"),
    (ASSERT(False, "Проверка не прошла"), True, "FATAL", "FATAL", "Проверка не прошла"),
    (FATAL(False, "Всё пропало"), False, "FATAL", "FATAL", "Всё пропало"),
    (WaitFor(), False, "TIMEOUT", "TIMEOUT", "никогда"),
    (object(), False, "ERROR", "ERROR", "<object object at"),
])
def test_failing_actions_carry_the_page(session, site, action, fatality, status, test_status,
                                        first_message):
    session.get_url(site.base_url + "/cookie")
    test = TEST["t"](PRINT("x"), fatality=False)
    r = record(action, session, test=test, step=STEP["s"](PRINT("x"), fatality=fatality))
    assert r.status == status and test.status == test_status
    assert r.message.startswith(first_message)
    assert diagnostics(r) == (True, True, 1) and r.screenshot[0][:4] == b"\x89PNG"
    assert "traceback" in dict(r.debug) and r.time > 0
    assert isinstance(r._debug_data, tuple)


def test_refused_object_is_an_engine_error(session, site):
    session.get_url(site.base_url + "/")
    r = record(42, session)
    assert r.status == "ERROR" and r.message == "42"
    assert "errors.EngineError: 42" in dict(r.debug)["traceback"]


def test_timeout_keeps_the_command_debug_pairs(session, site):
    session.get_url(site.base_url + "/")
    r = record(WaitFor(), session)
    assert [k for k, _ in r._debug_data] == ["Ожидание", "Селектор", "traceback"]
    assert r._debug_data[:2] == (("Ожидание", "0.3 с"), ("Селектор", "None"))
    assert r.debug[0] == ("Ожидание", "0.3 с") and len(r.debug) == 3


@pytest.mark.parametrize("path, status_text", [
    ("/missing", "Страница не найдена. Код - 404"),
    ("/busy", "Ошибка сервера. Код - 503"),
])
def test_failed_check_on_an_error_page_is_fatal(session, site, path, status_text):
    session.get_driver().get(site.base_url + path)
    test = TEST["t"](PRINT("x"), fatality=False)
    r = record(ASSERT(False, "Нет кнопки"), session, test=test)
    assert r._is_fatal and not r._is_fail and r.status == "FATAL"
    assert r.message == status_text + "\nНет кнопки"
    assert test.status == TEST_STATUS.FATAL and r.page_source and len(r.screenshot) == 1


def test_navigation_to_a_missing_page_is_an_error(session, site):
    r = record(Open(site.base_url + "/missing"), session)
    assert r.status == "ERROR" and "Страница не найдена. Код - 404" in r.message


def test_unset_value_skips_the_command(session, site):
    session.get_url(site.base_url + "/")
    test = TEST["t"](PRINT("x"))
    r = record(Read(Nothing("user")), session, test=test)
    assert r.status == "SKIPPED" and r._value and r.message == ""
    assert diagnostics(r) == (False, False, 0) and test.status == TEST_STATUS.PASSED


def test_lost_driver_connection_is_an_error_of_the_action(session, site):
    test = TEST["t"](PRINT("x"))
    r = record(Gone(), session, test=test)
    assert r.status == "ERROR" and test.status == TEST_STATUS.ERROR
    assert r.message == "connection to the driver lost" and "HTTPError" in dict(r.debug)["traceback"]
    assert r.page_source == "" and r.screenshot == []


def test_lost_driver_connection_of_a_stopped_worker_is_passed_over(session):
    test = TEST["t"](PRINT("x"))
    made = []

    def worker():
        threading.current_thread()._stop_proc = True
        made.append(record(Gone(), session, test=test))
    thread = threading.Thread(target=worker, name="07")
    thread.start()
    thread.join()
    r = made[0]
    assert r.status == "PASSED" and r.message == "" and r.thread_id == "07"


def test_expressions(session, site):
    session.get_url(site.base_url + "/")
    title = grammel.Lazy("Главная")
    passed = record(title == "Главная", session, step=STEP["s"](PRINT("x"), fatality=True))
    assert passed.status == "PASSED" and passed.value is True and passed.screenshot == []
    test = TEST["t"](PRINT("x"))
    failed = record(title == "Другая", session, test=test,
                    step=STEP["s"](PRINT("x"), fatality=True))
    assert failed._is_fail and failed._is_fatal and failed.status == "FATAL"
    assert len(failed.screenshot) == 1 and failed.debug and failed.message == ""
    assert test.status == TEST_STATUS.FATAL


def test_end_of_test_record_carries_the_logs(session, site):
    session.get_url(site.base_url + "/")
    session.get_driver().execute_script("console.error('сломалось')")
    test = TEST["t"](PRINT("x"))
    r = record(test, session, test=test, report_attr="stop_test")
    assert r.action_name == "TEST: <t>" and isinstance(r.logs, dict)
    assert "сломалось" in repr(r.logs)
    assert record(test, None, test=test, report_attr="stop_test").logs == {}
