"""What a failing command says, on a real page in headless Chromium: one text
that names the cause (the page's own error, a dialog left open, the selector
refused), never the tuple of an error's arguments with a traceback inside;
the traceback goes to the record's "traceback" pair, ending with that text."""
import re
import subprocess
import textwrap

import pytest

from dsl import ASSERT, CLICK, DND, FP, JS, KEY, PRINT, UPLOAD, URL

from support.private_install import plain
from support.webserver import WebServer

MAIN = """<html><head><title>Messages</title></head><body>
<button id="cheese" onclick="alert('cheese')">cheese</button>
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


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": MAIN, "/on-load": ON_LOAD, "/dialogs": DIALOGS})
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
     "Элемент с селектором 'css::p[' не найден: css selector, p[: "
     "invalid selector: An invalid or illegal selector was specified",
     "SelectorError", "InvalidSelectorException"),
    ("upload into a text field", UPLOAD("#name", "/etc/hostname"),
     "Селектор должен указывать на input-элемент с типом file: #name", "SelectorError", None),
    ("drag out of a frame", DND(FP("#frame", "#inner"), "#para"),
     "Перемещение элемента в фрейм невозможно: FP('#frame', '#inner'), #para",
     "SelectorError", None),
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
