"""The console's texts, exactly: headings, action lines and status labels,
messages, warnings, error lines and debug blocks, for one test on screen."""
import pytest

import report
from support.console_text import (CONSOLE, DEBUG, ERROR, MES_WARNING, MESSAGE, RULE, STEP, SUB_TEST,
                          SUB_TITLE, TITLE, heading, printed, visible)
from support.report_records import Record
from test_addresses import HOSTILE

TITLE_LOGIN = "Login (Chrome - 120.0)"  # the default record's test title


def on_screen(console, shown, **kw):
    """Starts the record's test so that its texts print at once."""
    console.start(Record(**kw))
    shown()


# ---------------------------------------------------------------- headings

@pytest.mark.parametrize("use_debug, kw, expected", [
    pytest.param(False, {}, printed(heading(TITLE_LOGIN)), id="plain"),
    pytest.param(False, dict(title="вход в кабинет", version=""),
                 printed(heading("Вход в кабинет (Chrome)")), id="cyrillic-counts-characters"),
    pytest.param(False, dict(title="t" * 90), printed(heading("T" + "t" * 89 + " (Chrome - 120.0)")),
                 id="too-long-no-rule"),
    pytest.param(False, dict(attempt=1, retries=2),
                 printed(heading("Login (Chrome - 120.0 - 1/2) ")), id="attempt"),
    pytest.param(False, dict(filename="/t/a.py", lineno=7), printed(heading(TITLE_LOGIN)),
                 id="no-file-line-without-debug"),
    pytest.param(True, dict(filename="/t/a.py", lineno=7),
                 printed(heading(TITLE_LOGIN), CONSOLE + "file:///t/a.py Строка: 7\n"),
                 id="debug-file-line"),
    pytest.param(True, {}, printed(heading(TITLE_LOGIN), CONSOLE), id="debug-no-file-line"),
    pytest.param(False, dict(parameters={"user": "admin", "n": 2, "q": "it's"}),
                 printed(heading(TITLE_LOGIN), SUB_TEST + "[user = 'admin', n = 2, q = \"it's\"]\n"),
                 id="parameters"),
    pytest.param(False, dict(description="Вход под админом"),
                 printed(heading(TITLE_LOGIN), CONSOLE + "Вход под админом\n"), id="description"),
])
def test_test_heading(config, console, shown, use_debug, kw, expected):
    config.DEBUG = use_debug
    console.start(Record(**kw))
    assert shown() == expected


def test_heading_line_is_81_characters_wide(console, shown):
    console.start(Record(title="вход"))
    lines = visible(shown()).split("\n")
    assert lines[0] == " "
    assert len(lines[1]) == 81 and lines[1].startswith(" ── Вход (Chrome - 120.0) ─")


def test_heading_follows_the_console_width(config, console, shown):
    import parameter
    parameter._CONFIG_DATA["WIDTH_CONSOLE"] = 40  # read-only item: set as the module does
    console.start(Record())
    assert shown() == printed(heading(TITLE_LOGIN, width=40))


@pytest.mark.parametrize("use_debug, description, expected", [
    (False, "", ""),
    (True, "", printed("\n " + CONSOLE + "──" + SUB_TEST + "  Субтест " + CONSOLE + RULE * 69)),
    (True, "вложенный", printed("\n " + CONSOLE + "──" + SUB_TEST + "  Субтест " + CONSOLE + RULE * 69,
                                "вложенный")),
])
def test_sub_test_heading(config, console, shown, use_debug, description, expected):
    config.DEBUG = use_debug
    on_screen(console, shown)
    console.sub_test(Record(is_parent=True, description=description))
    out = shown()
    assert out == expected
    if out:
        assert len(visible(out).split("\n")[1]) == 82


@pytest.mark.parametrize("description, expected", [
    ("", printed(STEP + "⦁ Открыть форму")),
    ("шаг первый", printed(STEP + "⦁ Открыть форму", "шаг первый")),
])
def test_step_marker(console, shown, description, expected):
    on_screen(console, shown)
    console.start_step(Record(step="Открыть форму", description=description))
    assert shown() == expected


# ---------------------------------------------------------- status labels

@pytest.mark.parametrize("status, label", [
    ("PASSED", "\x1b[32mPASSED \x1b[37m"),
    ("WARNING", "\x1b[38;5;11mWARNING\x1b[37m"),
    ("TIMEOUT", "\x1b[31mTIMEOUT\x1b[37m"),
    ("FAILED", "\x1b[31mFAILED \x1b[37m"),
    ("FATAL", "\x1b[31mFATAL  \x1b[37m"),
    ("ERROR", "\x1b[31mERROR  \x1b[37m"),
    ("SKIPPED", "\x1b[37mSKIPPED"),
    ("SKIP_TEST", "\x1b[37mSKIP_TEST"),
    ("STOPPED", "\x1b[37mSTOPPED"),
    ("STARTED", "\x1b[37mSTARTED"),
    ("", "\x1b[37m       "),
])
def test_status_color(status, label):
    assert report.status_color(status) == label


def test_status_color_takes_the_value_set_members():
    from parameter import COMMAND_STATUS
    assert report.status_color(COMMAND_STATUS.FATAL) == "\x1b[31mFATAL  \x1b[37m"


# ------------------------------------------------------------ action lines

PASSED = "\x1b[32mPASSED \x1b[37m"


@pytest.mark.parametrize("kw, expected", [
    (dict(time=1.5, name="click"), CONSOLE + "00:01.5     " + "  " + PASSED + "  click"),
    (dict(time=0, name="click"), CONSOLE + "00:00.000000  " + PASSED + "  click"),
    (dict(time=0.123456789, name="click"), CONSOLE + "00:00.123456  " + PASSED + "  click"),
    (dict(time=75.25, name="x", flags={"fail"}),
     CONSOLE + "01:15.25      \x1b[31mFAILED \x1b[37m  x"),
    (dict(name="x", flags={"skip_test"}), CONSOLE + "00:00.000000  \x1b[37mSKIP_TEST  x"),
    (dict(name="x", warnings=[("медленно", "")]),
     CONSOLE + "00:00.000000  \x1b[38;5;11mWARNING\x1b[37m  x"),
    (dict(name="click", script="login"),
     CONSOLE + "00:00.000000  " + PASSED + '  SCRIPT["login"] -> click'),
    (dict(name="click", script=["a", "b"]),
     CONSOLE + "00:00.000000  " + PASSED + '  SCRIPT["a, b"] -> click'),
])
def test_action_line(debug, console, shown, kw, expected):
    on_screen(console, shown)
    console.action(Record(**kw))
    assert shown() == printed(expected)


def test_action_line_columns(debug, console, shown):
    on_screen(console, shown)
    for seconds, flags in ((1.5, ()), (612.125, {"fatal"})):
        console.action(Record(time=seconds, name="go", flags=flags))
    first, second = visible(shown()).splitlines()
    assert first[15:22] == "PASSED " and second[15:22] == "FATAL  "


def test_no_action_line_without_debug(console, shown):
    on_screen(console, shown)
    for flags in ((), {"error"}, {"fail"}):
        console.action(Record(name="click", flags=flags))
    assert shown() == ""


# --------------------------------------------------- messages and warnings

@pytest.mark.parametrize("messages, expected", [
    ((), ""),
    (("", "  "), ""),
    ((" один ", "", "два"), printed(MESSAGE + "один\nдва")),
])
def test_message_line(console, shown, messages, expected):
    on_screen(console, shown)
    console.message(Record(messages=messages))
    assert shown() == expected


@pytest.mark.parametrize("use_debug", [False, True])
def test_warning_line_never_shows_tracebacks(config, console, shown, use_debug):
    config.DEBUG = use_debug
    on_screen(console, shown)
    console.warning(Record(
        warnings=[("Медленно:", "3 с"), ("Повтор", "")],
        debug=[("traceback", "Traceback (most recent call last):\n  ..."),
               ("Лог", "Stacktrace:\n#0 0x55"), ("Селектор", "#go")],
        url="http://site/page", scope={"user": "admin"}))
    assert shown() == printed(
        MES_WARNING + "! WARNING: Медленно: 3 с\nПовтор" + DEBUG + "\n"
        " Селектор     ─  #go \n"
        " Тайм-аут     ─  5.0 \n"
        " Текущий URL  ─  http://site/page \n"
        "\n Скоп теста:\n"
        " user  ─  admin \n" + CONSOLE)


# ------------------------------------------------------------ debug blocks

class Bare:
    """A record with nothing to show: no own time-out and no page."""
    debug = ()
    timeout = 0
    url = ""
    file_line = ""
    test_scope = {}

    def __init__(self, **kw):
        self.__dict__.update(kw)


TB = ("traceback", "Traceback (most recent call last):\n  File \"x\"\nValueError: x")


@pytest.mark.parametrize("record, full, body", [
    pytest.param(Bare(), True, "", id="nothing"),
    pytest.param(Bare(test_scope={"a": 1}), True, "\n Скоп теста:\n a  ─  1 \n", id="scope-only"),
    pytest.param(Bare(timeout=2.5), True, "\n Тайм-аут  ─  2.5 \n", id="timeout"),
    pytest.param(Bare(timeout=2.5, file_line="file:///t/a.py Строка: 3\n"), True,
                 "\n file:///t/a.py Строка: 3\n Тайм-аут  ─  2.5 \n", id="file-line"),
    pytest.param(Bare(timeout=5.0, url="http://h/p"), True,
                 "\n Тайм-аут     ─  5.0 \n Текущий URL  ─  http://h/p \n", id="aligned"),
    pytest.param(Bare(debug=(TB,)), True,
                 "\n traceback  ─  " + TB[1] + " \n", id="full-keeps-traceback"),
    pytest.param(Bare(debug=(TB, ("Traceback", "x"), ("лог", "STACKTRACE here"),
                             ("лог2", "a Stacktrace"), ("ok", "stack trace"))), False,
                 "\n ok  ─  stack trace \n", id="filtered"),
    pytest.param(Bare(debug=(("Селектор", ["#a", "stacktrace"]),)), False,
                 "\n Селектор  ─  ['#a', 'stacktrace'] \n", id="non-text-value-shown"),
    pytest.param(Bare(url="https://user:p%40ss@h:8/a?b=c@d"), True,
                 "\n Текущий URL  ─  https://h:8/a?b=c@d \n", id="url-without-credentials"),
])
def test_debug_block(console, record, full, body):
    assert console._debug(record, full) == DEBUG + body + CONSOLE


@pytest.mark.parametrize("address, password, host", HOSTILE)
def test_the_url_row_shows_no_user_part(console, address, password, host):
    shown = console._debug(Bare(url=address), True)
    assert password not in shown and "anna" not in shown and host in shown


def test_debug_block_default_is_full(console):
    assert TB[1] in console._debug(Bare(debug=(TB,)))


def test_debug_block_of_a_record(console):
    rec = Record(debug=[("", "x"), ("Селектор", ""), ("Селектор", "#a")], url="http://h",
                 filename="/t/a.py", lineno=4)
    assert console._debug(rec) == (DEBUG + "\n file:///t/a.py Строка: 4\n"
                                   " Селектор     ─  #a \n Тайм-аут     ─  5.0 \n"
                                   " Текущий URL  ─  http://h \n" + CONSOLE)


# ------------------------------------------------------------- error lines

FILTERED = DEBUG + "\n Тайм-аут  ─  5.0 \n" + CONSOLE
FULL = DEBUG + "\n traceback  ─  Traceback: boom \n Тайм-аут   ─  5.0 \n" + CONSOLE


@pytest.mark.parametrize("event, mark", [
    ("error", "✗ "), ("test_error", "✗ "), ("fatal_error", "🕇 "), ("timeout_error", "⌛ "),
])
@pytest.mark.parametrize("message", ["Не найден элемент", ""])
def test_error_line_without_debug(console, shown, event, mark, message):
    on_screen(console, shown)
    getattr(console, event)(Record(name="CLICK('#go')", messages=[message],
                                   debug=[("traceback", "Traceback: boom")]))
    what = message or "CLICK('#go')"
    assert shown() == printed(ERROR + mark + what + FILTERED)


@pytest.mark.parametrize("event, block", [
    ("error", FULL), ("test_error", FILTERED), ("fatal_error", FILTERED),
    ("timeout_error", FILTERED),
])
@pytest.mark.parametrize("message", ["Не найден элемент", ""])
def test_error_line_under_debug(debug, console, shown, event, block, message):
    on_screen(console, shown)
    getattr(console, event)(Record(name="CLICK('#go')", messages=[message],
                                   debug=[("traceback", "Traceback: boom")]))
    text = ("\n " + message if message else "") + block
    assert shown() == printed(ERROR + text)


def test_error_line_under_debug_starts_with_a_blank_line(debug, console, shown):
    on_screen(console, shown)
    console.test_error(Record(messages=["Ожидалось 2"]))
    lines = shown().split("\n")
    assert lines[0] == " " + ERROR and lines[1] == " Ожидалось 2" + DEBUG


def test_fatal_mark_counts_as_one_character(console, shown):
    on_screen(console, shown)
    console.fatal_error(Record(messages=["x"]))
    assert visible(shown()).split("\n")[0] == " 🕇 x"


@pytest.mark.parametrize("use_debug, message, expected", [
    (False, "", [TITLE + "Тест пропущен!"]),
    (False, "нет данных", [TITLE + "Тест пропущен!\n нет данных", TITLE + "нет данных"]),
    (True, "", [TITLE + "Тест пропущен!", FILTERED]),
])
def test_skip_shows_the_notice_and_ends_the_test(config, console, shown, use_debug, message,
                                                 expected):
    config.DEBUG = use_debug
    on_screen(console, shown)
    rec = Record(messages=[message], debug=[TB])
    console.scip_test(rec)
    assert shown() == printed(*expected)
    assert console._current_test == ""
    console.stop_test(rec)  # the engine's own end comes later and finds the test gone
    assert shown() == ""


# ------------------------------------------------------ stream and colours

def test_output_goes_to_the_current_stdout(console, monkeypatch):
    import io
    import sys
    first, second = io.StringIO(), io.StringIO()
    monkeypatch.setattr(sys, "stdout", first)
    console.start(Record())
    monkeypatch.setattr(sys, "stdout", second)
    console.message(Record(messages=["после"]))
    assert first.getvalue() == printed(heading(TITLE_LOGIN))
    assert second.getvalue() == printed(MESSAGE + "после")


def test_silently_writes_nothing(config, console, shown):
    config.SILENTLY = True
    config.DEBUG = True
    console.start(Record())
    console.action(Record(name="x"))
    console.test_error(Record(messages=["x"]))
    console.stop_test(Record(messages=["end"]))
    console.close()
    assert shown() == ""


def test_derived_console_changes_colours():
    class Mono(report.Console):
        COLOR_MESSAGE = "<m>"
        COLOR_DEBUG = "<d>"
        COLOR_CONSOLE = "<c>"

    mono = Mono()
    got = []
    mono._printer = got.append
    mono.start(Record())
    mono.message(Record(messages=["hi"]))
    assert got[-1] == "<m>hi"
    assert mono._debug(Bare()) == "<d><c>"
    assert got[0].startswith("\n <c>──")
