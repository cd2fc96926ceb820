"""What a failing command says, on a real page in headless Chromium: one text
that names the cause (the page's own error, a dialog left open, the selector
refused), never the tuple of an error's arguments with a traceback inside;
the traceback goes to the record's "traceback" pair, ending with that text."""
import re
import subprocess
import textwrap

import pytest

from dsl import ASSERT, CLEAR, CLICK, DATA, DND, FP, FRAME, JS, KEY, NOT, PRINT, UPLOAD, URL
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.wait import WebDriverWait

from support.private_install import plain
from support.webserver import WebServer

MAIN = """<html><head><title>Messages</title></head><body>
<button id="cheese" onclick="alert('cheese')">cheese</button>
<button id="empty" onclick="alert('')">empty</button>
<input id="name" type="text">
<p id="para">para</p>
<iframe id="frame" srcdoc="<p id='inner'>inner</p>"></iframe>
<iframe id="dialogs" src="/dialogs"></iframe>
</body></html>"""

# A frame whose button and field open a dialog.
DIALOGS = """<html><body>
<button id="inner-cheese" onclick="alert('cheese')">cheese</button>
<input id="inner-key" onkeydown="alert('typed')">
</body></html>"""

ON_LOAD = "<html><body><script>alert('loaded')</script></body></html>"

# Fields the driver refuses or loses, and a button under another element.
FIELDS = """<html><body>
<div style="position:relative"><button id="covered">covered</button>
<div id="cover" style="position:absolute;left:0;top:0;width:200px;height:40px"></div></div>
<input id="ro" readonly value="x">
<p id="para">para</p>
<input id="swap" oninput="var n = this.cloneNode(); n.oninput = this.oninput; this.replaceWith(n)">
</body></html>"""

# A page that opens a dialog a moment after it has loaded.
LATER = """<html><body><p id="alert">alert</p>
<script>setTimeout(function () { alert('later'); }, 300)</script></body></html>"""


# A button the page draws anew all the time, always there; selects with a
# disabled option; a hidden element and a paragraph, which take no action.
WORDS = """<html><body>
<div id="box"><button>go</button></div>
<select id="food"><option value="ham">Ham</option><option value="spam" disabled>Spam</option></select>
<select id="foods" multiple><option value="ham">Ham</option><option value="spam">Spam</option></select>
<select id="first-off"><option disabled>-</option><option selected>Ham</option></select>
<span id="hidden" style="display:none">hidden</span>
<p id="para">para</p>
<script>
setInterval(function () { document.getElementById('box').innerHTML = '<button>go</button>'; }, 0);
</script></body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": MAIN, "/on-load": ON_LOAD, "/dialogs": DIALOGS, "/fields": FIELDS,
                        "/later": LATER, "/words": WORDS})
    yield server
    server.stop()


def dismiss_dialog(page):
    try:
        page.get_driver().switch_to.alert.dismiss()
    except Exception:
        pass


BOOM = "throw new Error('boom')"
SCRIPT_ERROR = "Ошибка выполнения!: javascript error: boom"

# id, command, its message, the error class of the traceback's last line, a
# text of the cause's traceback (its class) or None when there is no cause.
CASES = [
    ("page script throws", JS(BOOM), SCRIPT_ERROR, "Failed", "JavascriptException"),
    ("click opens a dialog", CLICK("#cheese"),
     "Невозможно получить URL страницы!: на странице открыт диалог с текстом 'cheese'",
     "FatalError", "UnexpectedAlertPresentException"),
    # The driver gives an empty text as the start of its own message.
    ("click opens an empty dialog", CLICK("#empty"),
     "Невозможно получить URL страницы!: на странице открыт диалог с текстом ''",
     "FatalError", "UnexpectedAlertPresentException"),
    ("check of a throwing script", ASSERT(JS(BOOM) == 1), SCRIPT_ERROR, "Failed",
     "JavascriptException"),
    ("statement with a throwing script", PRINT(JS(BOOM)), SCRIPT_ERROR, "Failed",
     "JavascriptException"),
    ("asynchronous script past its wait", JS("var done = arguments[0];", sync=False, timeout=1),
     "Ошибка выполнения!: script timeout", "Failed", "TimeoutException"),
    ("page that opens a dialog as it loads", URL("/on-load"),
     "на странице открыт диалог с текстом 'loaded'", "FatalError",
     "UnexpectedAlertPresentException"),
    ("selector the browser refuses", CLICK("css::p["),
     "Неверный селектор 'css::p[': css selector, p[: "
     "invalid selector: An invalid or illegal selector was specified",
     "SelectorError", "InvalidSelectorException"),
    ("upload into a text field", UPLOAD("#name", "/etc/hostname"),
     "Селектор должен указывать на input-элемент с типом file: #name", "SelectorError", None),
    ("drag out of a frame", DND(FP("#frame", "#inner"), "#para"),
     "Перемещение элемента в фрейм невозможно: FP('#frame', '#inner'), #para",
     "SelectorError", None),
    ("upload of a list of paths", UPLOAD("#name", ["/etc/hostname", "/etc/hosts"]),
     "UPLOAD загружает один файл: путь к нему - текст, а не list ['/etc/hostname', '/etc/hosts']",
     "Failed", None),
]


@pytest.mark.parametrize("command, message, error, cause", [row[1:] for row in CASES],
                         ids=[row[0] for row in CASES])
def test_a_failure_is_one_text_naming_its_cause(page, record, command, message, error, cause):
    try:
        r = record(command, page)
    finally:
        dismiss_dialog(page)
    assert r.message == message
    traces = [value for label, value in r.debug if label == "traceback"]
    assert len(traces) == 1
    assert traces[0].splitlines()[-1] == "errors.%s: %s" % (error, message)
    if cause:
        # The cause with its own frames, then the error raised for it.
        assert cause in traces[0] and 'File "' in traces[0]
        assert "During handling of the above exception" in traces[0]


# An action through a frame pointer that opens a dialog inside the frames:
# the dialog is named as it is for the frames entered by hand, and the
# session is back in the top document.
@pytest.mark.parametrize("command, text", [
    (CLICK(FP("#dialogs", "#inner-cheese")), "cheese"),
    (KEY(FP("#dialogs", "#inner-key"), "z"), "typed"),
], ids=["click", "key"])
def test_a_dialog_opened_through_a_frame_pointer_is_named(page, record, command, text):
    try:
        r = record(command, page)
    finally:
        dismiss_dialog(page)
    assert r.message.endswith("на странице открыт диалог с текстом '%s'" % text), r.message
    assert page.get_driver().execute_script("return window === window.top")


def test_a_navigation_without_any_address_names_the_missing_address(page, record, config):
    config(BASE_URL="")
    r = record(URL(), page)
    assert r.status == "FATAL" and r.message == "Не определён URL"


SUITE = '''
from dsl import *

TEST["script"](
    URL("/"),
    JS("throw new Error('boom')"),
)

TEST["dialog"](
    URL("/"),
    CLICK("#cheese"),
)

SCRIPT["есть"](PRINT("x"))

TEST["script name"](
    URL("/"),
    SCRIPT["нет"],
)
'''


def test_the_console_shows_the_one_text(tessaly_home, site, tmp_path, no_leftover_browsers):
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "test_messages.py").write_text(textwrap.dedent(SUITE), encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5"],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    for text in (SCRIPT_ERROR,
                 "Невозможно получить URL страницы!: на странице открыт диалог с текстом 'cheese'",
                 'Не найден скрипт "нет": Доступные значения: есть'):
        assert re.search(r"^ [✗🕇] %s" % re.escape(text), out, re.M), out
    # No tuple of arguments, no traceback in a message.
    assert "Traceback" not in out and not re.search(r"[✗🕇] \(", out), out
    assert proc.returncode == 1, out


# What the driver refuses, told by its own first line: never the client's
# "Message: ", the session lines or the stack, which go to the "Драйвер" pair.
# A time-out of the system's own is its own text, also for a field the page
# replaces on every keystroke, which says what was waited for.
DRIVER_CASES = [
    ("click intercepted", CLICK("#covered", timeout=1), "TIMEOUT",
     "element click intercepted: Element <button id=\"...\">covered</button> is not "
     "clickable at point", True),
    ("invalid element state", CLEAR("#ro"), "ERROR", "invalid element state", True),
    ("element not interactable", DATA("#para", "x", timeout=1), "ERROR",
     "Элемент с селектором '#para' найден, но с ним нельзя взаимодействовать", True),
    ("element never found", CLICK("#links", timeout=1), "TIMEOUT",
     "Элемент с селектором '#links' не найден", False),
    ("field replaced while typed", DATA("#swap", "abc", timeout=1), "TIMEOUT",
     "В поле '#swap' нет введённого текста 'abc'", False),
]


@pytest.mark.parametrize("command, status, start, from_driver",
                         [row[1:] for row in DRIVER_CASES], ids=[row[0] for row in DRIVER_CASES])
def test_a_driver_error_is_told_by_its_first_line(page, record, command, status, start,
                                                  from_driver):
    page.get_url("/fields")
    r = record(command, page)
    assert r.status == status
    assert r.message.startswith(start), r.message
    assert "\n" not in r.message
    for raw in ("Message:", "Session info", "Stacktrace", "<unknown>"):
        assert raw not in r.message, r.message
    details = [value for label, value in r.debug if label == "Драйвер"]
    if from_driver:
        assert len(details) == 1
        assert "(Session info: chrome=" in details[0] and "Stacktrace:" in details[0]
        assert start not in details[0]


def test_a_testers_own_error_of_several_arguments_is_shown_as_python_shows_it(page, record):
    def raising(driver):
        raise ValueError("first", "second", 3)
    r = record(raising, page)
    assert r.status == "ERROR"
    assert r.message == "ValueError: ('first', 'second', 3)"
    traces = [value for label, value in r.debug if label == "traceback"]
    assert traces[0].splitlines()[-1] == "ValueError: ('first', 'second', 3)"


def test_a_driver_error_met_in_a_step_function_is_told_by_its_class_and_first_line(page, record):
    def stale(driver):
        element = driver.find_element("id", "para")
        driver.execute_script("arguments[0].remove()", element)
        element.click()
    r = record(stale, page)
    assert r.status == "ERROR"
    assert r.message.startswith("StaleElementReferenceException: stale element reference"), \
        r.message
    assert "\n" not in r.message and "Session info" not in r.message
    details = [value for label, value in r.debug if label == "Драйвер"]
    assert len(details) == 1 and "Stacktrace:" in details[0]


# A dialog opened inside a frame: the same status and text whether the frame
# is entered by hand or through a frame pointer.
def click_through_pointer(page, record):
    return record(CLICK(FP("#dialogs", "#inner-cheese")), page)


def click_inside_frame(page, record):
    assert record(FRAME("#dialogs"), page).status == "PASSED"
    return record(CLICK("#inner-cheese"), page)


@pytest.mark.parametrize("route", [click_through_pointer, click_inside_frame],
                         ids=["frame pointer", "frame entered"])
def test_a_dialog_inside_a_frame_is_one_failure_by_either_route(page, record, route):
    try:
        r = route(page, record)
    finally:
        dismiss_dialog(page)
        page.frame()
    assert r.status == "FATAL"
    assert r.message == ("Невозможно получить URL страницы!: "
                         "на странице открыт диалог с текстом 'cheese'")


def test_an_action_that_meets_an_open_dialog_is_named_and_says_where_it_is(page, record):
    page.get_url("/later")
    WebDriverWait(page.get_driver(), 5).until(expected_conditions.alert_is_present())
    try:
        r = record(NOT("#alert"), page)
    finally:
        dismiss_dialog(page)
    assert r.status == "FATAL"
    assert r.action_name == "NOT('#alert')"
    # Not the base address: the browser is at no address it can tell.
    assert r.url == "на странице открыт диалог с текстом 'later'"


DRIVER_SUITE = '''
import time
from dsl import *


def raising(driver):
    raise ValueError('first', 'second', 3)


def pause(driver):
    time.sleep(1)


TEST["intercepted"](URL("/fields"), CLICK("#covered", timeout=1))
TEST["not found"](URL("/fields"), CLICK("#links", timeout=1))
TEST["own error"](URL("/"), raising)
TEST["dialog open"](URL("/later"), pause, NOT("#alert"))
'''


def test_the_console_shows_driver_errors_and_dialogs_cleanly(tessaly_home, site, tmp_path,
                                                            no_leftover_browsers):
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "test_driver.py").write_text(DRIVER_SUITE, encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5"],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    for line in (r"⌛ element click intercepted: Element <button id=\"\.\.\.\">covered</button>",
                 r"⌛ Элемент с селектором '#links' не найден$",
                 r"✗ ValueError: \('first', 'second', 3\)$",
                 r"🕇 Невозможно получить URL страницы!: "
                 r"на странице открыт диалог с текстом 'later'$",
                 r"Текущий URL\s+─  на странице открыт диалог с текстом 'later' $"):
        assert re.search("^ " + line, out, re.M), out
    for raw in ("Message:", "Session info", "Stacktrace", "<unknown>"):
        assert raw not in out, out
    dialog = re.search(r"── Dialog open .*?(?=── |Итоги прогона)", out, re.S).group(0)
    assert site.base_url not in dialog, dialog
    assert proc.returncode == 1, out


def test_debug_output_shows_the_drivers_session_lines_and_stack_under_their_label(
        tessaly_home, site, tmp_path, no_leftover_browsers):
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "test_driver.py").write_text(
        'from dsl import *\n\nTEST["read only"](URL("/fields"), CLEAR("#ro"))\n',
        encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless", "-d", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5"],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    assert re.search(r"^ invalid element state$", out, re.M), out
    assert re.search(r"^ Драйвер\s+─  \(Session info: chrome=[\d.]+\)\nStacktrace:\n#0 ", out,
                     re.M), out
    assert "Message:" not in out, out
    assert proc.returncode == 1, out


WORDS_SUITE = '''
from dsl import *

TEST["replaced click"](URL("/words"), CLICK("button", timeout=2))
TEST["replaced read"](URL("/words"), ASSERT(ONE("button", timeout=2) == "go"))
TEST["disabled option"](URL("/words"), DATA("#food", "spam"))
TEST["no option of a value"](URL("/words"), DATA("#foods", ["ham", "Eggs"]))
TEST["negative position"](URL("/words"), DATA("#food", -1))
TEST["hidden click"](URL("/words"), CLICK("#hidden", timeout=1))
TEST["typing into a paragraph"](URL("/words"), DATA("#para", "x", timeout=1))
TEST["keys on a paragraph"](URL("/words"), KEY("#para", "x", timeout=1))
TEST["clear to a disabled first option"](URL("/words"), CLEAR("#first-off"))
'''


# What the tester reads is the system's own words naming the selector: an
# element the page replaces each time it is found is no element not found,
# and the client's English (a disabled option, an option it cannot locate,
# an element not interactable) never reaches the console.
def test_the_console_tells_replaced_and_refused_elements_in_its_own_words(
        tessaly_home, site, tmp_path, no_leftover_browsers):
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "test_words.py").write_text(WORDS_SUITE, encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless", "-n", "2", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=2"],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    replaced = "Элемент с селектором 'button' заменён страницей каждый раз, когда был найден"
    refused = "Элемент с селектором %r найден, но с ним нельзя взаимодействовать"
    for line, times in ((r"⌛ " + replaced, 1), (r"🕇 " + replaced, 1),
                        ("✗ В элементе select с селектором '#food' вариант 'spam' отключён: "
                         "его нельзя выбрать", 1),
                        ("✗ В элементе select с селектором '#foods' нет варианта со значением 'Eggs'", 1),
                        ("✗ В элементе select с селектором '#food' нет варианта с номером -1", 1),
                        ("✗ В элементе select с селектором '#first-off' первый вариант отключён: "
                         "вернуть его нельзя", 1),
                        ("⌛ " + refused % "#hidden", 1), ("✗ " + refused % "#para", 2)):
        found = re.findall("^ %s$" % re.escape(line), out, re.M)
        assert len(found) == times, (line, out)
    for english in ("not interactable", "disabled option", "locate", "не найден"):
        assert english not in out, out
    assert proc.returncode == 1, out
