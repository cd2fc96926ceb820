"""The action record on what needs no real session: its identity fields and
properties, exceptions that left an attempt, trigger hooks, plain functions,
getter classes, test-model objects, unset values and statements."""
import threading

import pytest
from selenium.common.exceptions import TimeoutException

import engine
import errors
import trigger
from grammel import (ASSERT, PRINT, SCRIPT, SKIP_STEP, SKIP_TEST, STEP, STOP_TEST, TEST,
                     WARNING, WebDSL, Nothing)
from parameter import COMMAND_STATUS, TEST_STATUS

pytestmark = pytest.mark.usefixtures("model")


def record(obj, browser=None, test=None, step=None, script=None, **kw):
    test = test if test is not None else TEST["login form"](PRINT("x"))
    return engine.ReportData(obj, browser, test, step, script, **kw)


def raiser(exc):
    """A function without parameters that raises (a statement calls it)."""
    def boom():
        raise exc
    return boom


def driver_raiser(exc):
    """A plain function of a test script that raises."""
    def boom(driver):
        raise exc
    return boom


# ---- identity, properties, keys ----

def test_record_without_step_script_or_browser():
    test = TEST["LOGIN Form"](PRINT("x"))
    r = engine.ReportData(test, None, test, None, None)
    assert (r.step_uuid, r.step_title, r.step_parent_uuid, r.script, r.browser_name,
            r.browser_version) == ("", "", "", "", "", "")
    assert (r.step_args, r.script_args, r.links, r.step_time) == ({}, {}, {}, 0.0)
    assert r.test_title == "Login form ()"
    assert (r.attempt, r.repeated) == (0, 0)
    assert r.thread_id == threading.current_thread().name
    assert r.test_id == test.uuid and r.parent_uuid == "" and r.test_retries == 0


def test_record_with_step_script_and_browser(page_object):
    test = TEST["вход"](PRINT("x"), description="d")
    step = STEP["Открыть"](PRINT("x"))
    step.start()
    script = SCRIPT("a", "b")
    browser = page_object()
    r = engine.ReportData(test, browser, test, step, script, attempt=1, repeated=2,
                          report_attr="start")
    assert r.step_title == "Открыть" and r.step_uuid == step.uuid and r.step_time >= 0
    assert r.script == "a, b" and r.browser_name == "Chrome"
    assert r.test_title == "Вход (Chrome - 120.0 - 1/0) "
    assert r.links == {"video": "http://hub/video"} and r.links is not r.links
    assert r.action_name == "TEST: <вход>" and r.description == "d" and r.is_parent is False
    # The start record of a later attempt moves the test to RETRO.
    assert r.test_status == TEST_STATUS.RETRO and r.status == COMMAND_STATUS.PASSED


def test_keys_item_access_and_printable_form():
    r = record(Nothing("x"))
    keys = r.keys()
    assert len(keys) == 35 and keys is r.keys()
    for key in keys:
        assert r[key] == getattr(r, key)
    assert r["timeout"] == r.timeout and r["_is_skip"] is True
    with pytest.raises(AttributeError):
        r["no_such_name"]
    with pytest.raises(TypeError):
        r[1]
    assert repr(r) == str(r) == "ReportData(Nothing(x))"
    assert repr(record(STEP["s"](PRINT("x")))) == "ReportData(s)"


@pytest.mark.parametrize("args, title", [
    (("login form", "chrome", "120.0", 0, 0, 0), "Login form (Chrome - 120.0)"),
    (("login form", "chrome", "120.0", 1, 0, 2), "Login form (Chrome - 120.0 - 1/2) "),
    (("login form", "chrome", "120.0", 0, 3, 0), "Login form (Chrome - 120.0 - 3) "),
    (("login form", "chrome", "120.0", 1, 3, 2), "Login form (Chrome - 120.0 - 1/2) "),
    (("login form", "chrome", "", 0, 0, 0), "Login form (Chrome)"),
    (("LOGIN Form", "chrome", "120.0", 0, 0, 0), "Login form (Chrome - 120.0)"),
    (("login form", "chrome", "120.0", 0, 0, 0, True), "Субтест"),
])
def test_display_title(args, title):
    assert engine.test_title(*args) == title


def test_copies_and_snapshots():
    test = TEST["t"](PRINT("x"))
    test.scope["user"] = "ann"
    r = record(test, test=test)
    scope = r.test_scope
    scope["user"] = "bob"
    test.scope["user"] = "eve"
    assert r.test_scope == {"user": "ann"}
    r.logs["x"] = 1
    r.cookies["x"] = 1
    assert r.logs == {} and r.cookies == {}


def fields(r, **values):
    for name, value in values.items():
        r.__dict__[name] = value
    return r


@pytest.mark.parametrize("flags, status", [
    ({"_is_fail": True, "_is_error": True}, "ERROR"),
    ({"_skip_test": True, "_stop_test": True, "_is_error": True}, "SKIP_TEST"),
    ({"_stop_test": True, "_is_error": True}, "STOPPED"),
    ({"_is_skip": True, "_is_fatal": True}, "SKIPPED"),
    ({"_is_timeout": True, "_is_fatal": True}, "TIMEOUT"),
    ({"_is_fatal": True, "_is_fail": True}, "FATAL"),
    ({"_warning_data": [("Внимание", "")]}, "WARNING"),
    ({}, "PASSED"),
])
def test_status_order(flags, status):
    assert fields(record(Nothing("x")), **{"_is_skip": False, **flags}).status == status


def test_text_properties():
    r = fields(record(Nothing("x")),
               _message=["", "  one ", "two\n"],
               _debug_data=(("a", "1"), ("", "2"), ("b", "")),
               _warning_data=[("label", ""), ("Аргумент", "user")],
               _filename="/t/x.py", _lineno=7)
    assert r.message == "one\ntwo" and r.debug == (("a", "1"),)
    assert r.warning == "label\nАргумент user"
    assert r.file_line == "file:///t/x.py Строка: 7\n"
    assert fields(r, _lineno=0).file_line == "" and fields(r, _filename="", _lineno=3).file_line == ""


@pytest.mark.parametrize("field, read, kept", [
    ("_debug_data", lambda r: [k for k, _ in r.debug], ["node"]),
    ("_warning_data", lambda r: r.warning.splitlines()[0].split(" ")[0], "node"),
])
def test_a_node_is_present_without_reading_sys_modules(monkeypatch, field, read, kept):
    """A node of a check has no truth, yet it is there; engine knows the node
    class it bound at import, not through sys.modules."""
    import sys
    import grammel
    node = grammel.Lazy(2) == 2
    r = fields(record(Nothing("x")), **{field: (("node", node), ("empty", ""))})
    monkeypatch.setitem(sys.modules, "grammel", object())
    assert read(r) == kept


@pytest.mark.parametrize("current, base, url", [
    ("", "", ""),
    ("", "https://ann:secret@site.test/app", "https://site.test/app"),
    ("/login", "http://site.test", "http://site.test/login"),
    ("https://ann:p@ss@site.test/a?b=c@d", "", "https://site.test/a?b=c@d"),
    ("http://site.test/x", "", "http://site.test/x"),
])
def test_url_carries_no_credentials(config, current, base, url):
    config(BASE_URL=base) if base else None
    assert fields(record(Nothing("x")), _current_url=current).url == url


def test_relative_url_without_base_url():
    with pytest.raises(ValueError, match="Не определён базовый URL для /login"):
        fields(record(Nothing("x")), _current_url="/login").url


def test_timeout_falls_back_to_the_configured_wait(config):
    config(WAIT_TIMEOUT=3.5)
    assert record(Nothing("x")).timeout == 3.5


# ---- exceptions, hooks, plain functions, getter classes, model objects ----

def test_exception_that_left_an_attempt():
    try:
        raise errors.ActionError("сеанс упал")
    except errors.ActionError as e:
        exc = e
    test = TEST["t"](PRINT("x"))
    r = record(exc, test=test)
    assert (r.action_name, r.message, r.time, r.status) == ("", "сеанс упал", 0.0, "ERROR")
    assert r._is_fatal and [k for k, _ in r.debug] == ["traceback"]
    assert "ActionError: сеанс упал" in r.debug[0][1] and "raise errors.ActionError" in r.debug[0][1]
    assert test.status == TEST_STATUS.ERROR and r.file_line == "" and r.arguments == ([], {})


@pytest.mark.parametrize("exc, message", [
    (errors.EngineError("сбой движка"), "сбой движка"),
    (SystemExit(3), "SystemExit: 3"),
    (KeyboardInterrupt(), "KeyboardInterrupt"),
])
def test_exception_raised_without_a_frame_reads_as_a_traceback(exc, message):
    # An error of compiled code carries no traceback object of its own.
    r = record(exc)
    assert r.message == message and r.status == "ERROR"
    text = r.debug[0][1]
    assert text.startswith("Traceback (most recent call last):\n")
    assert text.rstrip().endswith("%s: %s" % (type(exc).__name__, exc) if str(exc) else
                                  type(exc).__name__)


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class UnprintableBase(BaseException):
    def __str__(self):
        raise RuntimeError("no text")


@pytest.mark.parametrize("obj, message", [
    (UnprintableBase(), "UnprintableBase: <exception str() failed>"),
    (Unprintable(), "<exception str() failed>"),
    (driver_raiser(Unprintable()), "Unprintable: <exception str() failed>"),
], ids=["left-an-attempt-outside-exception", "left-an-attempt", "raised-by-a-step"])
def test_an_error_whose_text_fails_is_still_recorded(page_object, obj, message):
    # Its record is made (the worker lives on and counts the test), and
    # names what it can of the error.
    r = record(obj, page_object() if callable(obj) else None)
    assert r.status == "ERROR" and r.message == message


class EngineHooks(trigger.BaseTrigger):
    def setup_test(self, browser, uuid, scope, args):
        return "done"

    def setup_step(self, browser, uuid, scope, args):
        raise KeyError("no step data")


@pytest.mark.parametrize("hook, status, skip_report, message", [
    ("teardown_test", "SKIPPED", True, ""),
    ("setup_test", "PASSED", False, ""),
    ("setup_step", "ERROR", False, "enginehooks -> setup_step"),
])
def test_trigger_hooks(hook, status, skip_report, message):
    test = TEST["t"](PRINT("x"))
    call = trigger.CallTriggerObject(EngineHooks(), hook, None, "id", {}, {})
    r = record(call, test=test)
    assert (r.status, r._skip_report, r.message, r.time) == (status, skip_report, message, 0.0)
    assert r.action_name == "enginehooks -> " + hook and r.value == ""
    if status == "ERROR":
        assert "KeyError: 'no step data'" in r.debug[0][1]
        assert test.status == TEST_STATUS.ERROR
    else:
        assert r.debug == () and test.status == TEST_STATUS.PASSED


def test_plain_function_gets_the_driver(page_object):
    browser = page_object(url="http://127.0.0.1:9/start", title="Начало")
    seen = []

    def open_page(driver):
        """Открыть страницу."""
        seen.append(driver)
        browser._url = "http://127.0.0.1:9/next"
        return 42
    r = record(open_page, browser)
    assert seen == [browser.driver] and r.value == 42 and r.status == "PASSED"
    assert (r.action_name, r.description) == ("open_page", "Открыть страницу.")
    assert r.url == "http://127.0.0.1:9/start" and r.page_name == "Начало" and r.time > 0
    assert r.file_line == ""  # a plain function's position is not taken


@pytest.mark.parametrize("exc, status, message, traceback, shots", [
    (errors.NothingError("x"), "SKIPPED", "", False, 0),
    (TimeoutException("slow"), "TIMEOUT", "", False, 0),
    # The reason of a failure is the record's message: the console shows it
    # without debug output too. An error of the tester's own code names its
    # class.
    (errors.FatalError("fatal"), "FATAL", "fatal", True, 1),
    (errors.Failed("check"), "FAILED", "check", True, 1),
    (errors.Failed(), "FAILED", "", True, 1),
    (ZeroDivisionError("zero"), "ERROR", "ZeroDivisionError: zero", True, 1),
    (ValueError(), "ERROR", "ValueError", True, 1),
], ids=["nothing", "timeout", "fatal", "failed", "failed-without-text", "error",
        "error-without-text"])
def test_plain_function_failures(page_object, exc, status, message, traceback, shots):
    browser = page_object()
    r = record(driver_raiser(exc), browser, step=STEP["s"](PRINT("x"), fatality=False),
               test=TEST["t"](PRINT("x"), fatality=True))
    assert r.status == status and r.message == message
    assert bool(r.debug) == traceback and len(r.screenshot) == shots == browser.shots
    assert r._is_fatal == (status in ("FATAL", "ERROR"))


class Awaitable:
    """An awaitable that is no coroutine."""

    def __await__(self):
        yield


async def async_value(driver):
    return driver


async def async_failed(driver):
    raise errors.Failed("после ожидания")


def gives_awaitable(driver):
    return Awaitable()


async def async_generator(driver):
    yield driver


@pytest.mark.parametrize("function, status, message", [
    (async_value, "PASSED", ""),
    (async_failed, "FAILED", "после ожидания"),
    (gives_awaitable, "ERROR", "TypeError: Функция gives_awaitable вернула объект ожидания"),
    (async_generator, "ERROR",
     "TypeError: Функция async_generator вернула асинхронный генератор"),
], ids=["coroutine", "coroutine-that-fails", "other-awaitable", "async-generator"])
def test_a_plain_function_that_gives_an_awaitable(page_object, function, status, message,
                                                  recwarn):
    browser = page_object()
    r = record(function, browser, step=STEP["s"](PRINT("x"), fatality=False))
    assert r.status == status and r.message.startswith(message)
    if status == "PASSED":
        # The coroutine ran to its end: its result is the action's value.
        assert r.value is browser.driver
    assert not [w for w in recwarn if "never awaited" in str(w.message)]


def test_plain_function_failed_outside_a_step_takes_the_test_fatality(page_object):
    r = record(driver_raiser(errors.Failed("check")), page_object(),
               test=TEST["t"](PRINT("x"), fatality=True))
    assert r._is_fail and r._is_fatal and r.status == "FATAL"


def test_plain_function_without_a_session_is_an_error_record():
    r = record(driver_raiser(RuntimeError("x")))
    assert r.status == "ERROR" and r.screenshot == [b""]


class Ready(WebDSL):
    """A command that needs no argument."""

    def __call__(self, browser):
        self._data = "ready"

    def get_data(self):
        return self._data


class NeedsArgument(WebDSL):
    def __init__(self, selector):
        self.selector = selector


def test_getter_class_is_made_and_run(page_object):
    r = record(Ready, page_object())
    assert r.value == "ready" and r.action_name == "Ready" and r.status == "PASSED"


def test_getter_class_that_cannot_be_made(page_object):
    test = TEST["t"](PRINT("x"))
    r = record(NeedsArgument, page_object(), test=test)
    assert r.status == "ERROR" and r.action_name == repr(NeedsArgument)
    # The class goes on and is refused as an action: two errors, two tracebacks.
    assert r.message.splitlines()[0].startswith("__init__() missing") or "selector" in r.message
    assert [k for k, _ in r.debug] == ["traceback", "traceback"]
    assert "EngineError" in r.debug[1][1] and test.status == TEST_STATUS.ERROR


def test_named_test_and_step_classes_are_not_made():
    r = record(TEST["named"], None)
    assert r.action_name == "" and r.status == "PASSED"


def test_model_objects_and_unset_values():
    parent = TEST["parent"](PRINT("x"))
    sub = TEST(PRINT("x"))
    assert record(sub, test=parent).is_parent is True
    step = STEP["Шаг"](PRINT("x"), description="описание")
    r = record(step)
    assert (r.action_name, r.description, r.time, r.file_line) == ("Шаг", "описание", 0.0, "")
    r = record(Nothing("user"))
    assert (r.action_name, r.status, r.time) == ("Nothing(user)", "SKIPPED", 0.0)


# ---- statements ----

def test_statements_record_results(page_object):
    browser = page_object()
    r = record(PRINT("Привет", 5), browser)
    assert (r.message, r.value, r.status) == ("Привет\n5", None, "PASSED")
    assert r._timeout == 0.0 and r.screenshot == [] and r.url == "http://127.0.0.1/page"
    assert r.action_name == repr(PRINT("Привет", 5))
    r = record(WARNING("Осторожно"), browser)
    assert r.status == "WARNING" and r.warning == "Осторожно"


@pytest.mark.parametrize("statement, flag, status", [
    (STOP_TEST(), "_stop_test", "STOPPED"),
    (STOP_TEST(False), "_is_skip", "SKIPPED"),
    (SKIP_TEST(message="не сегодня"), "_skip_test", "SKIP_TEST"),
    (SKIP_TEST(0), "_is_skip", "SKIPPED"),
    (SKIP_STEP(), None, "PASSED"),
])
def test_flow_statements(page_object, statement, flag, status):
    test = TEST["t"](PRINT("x"))
    r = record(statement, page_object(), test=test)
    set_flags = [f for f in ("_stop_test", "_skip_test", "_is_skip") if r[f]]
    assert set_flags == ([flag] if flag else []) and r.status == status
    if flag == "_stop_test":
        assert test.status == TEST_STATUS.STOPPED and r.logs == {"browser": [{"message": "m"}]}
    else:
        assert r.logs == {}


@pytest.mark.parametrize("exc, fatality, flags, message, labels", [
    (errors.NothingError("unset"), True, {"_is_skip"}, "", []),
    (TimeoutException("slow"), True, {"_is_timeout"}, "", ["Сообщение"]),
    (errors.FatalError("fatal"), False, {"_is_fatal"}, "fatal", ["traceback"]),
    (errors.Failed("check"), True, {"_is_fail", "_is_fatal"}, "check", ["traceback"]),
    (errors.Failed("check"), False, {"_is_fail"}, "check", ["traceback"]),
    (LookupError("odd"), False, {"_is_error", "_is_fatal"}, "odd", ["traceback"]),
])
def test_statement_failures(page_object, exc, fatality, flags, message, labels):
    browser = page_object()
    r = record(PRINT(raiser(exc)), browser, step=STEP["s"](PRINT("x"), fatality=fatality))
    set_flags = {f for f in ("_is_skip", "_is_timeout", "_is_fatal", "_is_fail", "_is_error")
                 if r[f]}
    assert set_flags == flags and r.message == message
    assert [k for k, _ in r._debug_data] == labels
    assert r.screenshot == [] and r.page_source == "" and browser.shots == 0
    if labels == ["Сообщение"]:
        assert r._debug_data[0][1] == "slow"


def test_nothing_runs_without_a_session(page_object):
    class Unknown:
        pass
    # A closed session still names its browser (the records of a test that
    # an error outside Exception ended are made after its session closed).
    for browser, name in ((None, ""), (page_object(alive=False), "Chrome")):
        for action in (PRINT("x"), Ready(), Unknown(), ASSERT(False)):
            r = record(action, browser)
            assert (r.action_name, r.value, r.url, r.status) == ("", "", "", "PASSED")
            assert r.browser_name == name and r.logs == {} and r.links == {}
