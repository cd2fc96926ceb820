"""A dialog the page opens by a timer while a command works, on a real page
in headless Chromium. The driver dismisses such a dialog at the first
command that meets it and refuses only that one; a wait that took the
refusal for "not yet" would lose the dialog and could pass. Every command
here meets the dialog inside its own wait and must fail naming it, as a
page read that meets one does, never pass."""
import re
import subprocess

import pytest

from dsl import ASSERT, CLICK, COUNT, DATA, NOT, ONE
from selenium.common.exceptions import NoAlertPresentException

from support.private_install import plain
from support.run_output import summary
from support.webserver import WebServer

# What comes late comes well after the dialog: a text, a shown button, an
# element gone, a field's value set by the page.
PAGE = """<html><head><title>Timer</title></head><body>
<input id="q">
<p id="late"></p>
<button id="go" style="display:none" onclick="this.textContent = 'went'">go</button>
<p id="gone">gone soon</p>
<script>
setTimeout(function () {
  document.getElementById('late').textContent = 'ready';
  document.getElementById('go').style.display = '';
  document.getElementById('gone').remove();
  var extra = document.createElement('p');
  extra.className = 'extra';
  document.body.appendChild(extra);
}, 900);
</script>
</body></html>"""

DIALOG = "Невозможно получить URL страницы!: на странице открыт диалог с текстом 'surprise'"


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": PAGE})
    yield server
    server.stop()


def leftover_dialog(page):
    try:
        alert = page.get_driver().switch_to.alert
        text = alert.text
        alert.dismiss()
        return text
    except NoAlertPresentException:
        return None


TIMER = "setTimeout(function () { alert('surprise'); }, 200)"
# The dialog opens in a pause between two keys: one opening while the driver
# is still typing a key can hang the driver's command itself.
AFTER_FIRST_KEY = ("document.getElementById('q').addEventListener('input', function () {"
                   " setTimeout(function () { alert('surprise'); }, 50); }, {once: true})")

# Each would pass once the page has done what comes late, were the dialog
# lost on the way.
COMMANDS = [
    ("typing with a delay", lambda: DATA("#q", "hello", delay=0.1), AFTER_FIRST_KEY),
    ("click waiting for the element shown", lambda: CLICK("#go"), TIMER),
    ("check of a getter waiting for its value", lambda: ASSERT(ONE("#late") == "ready"), TIMER),
    ("check of a count waiting for the element", lambda: ASSERT(COUNT(".extra") == 1), TIMER),
    ("absence waiting for the element gone", lambda: NOT("#gone"), TIMER),
]


@pytest.mark.parametrize("make, timer", [row[1:] for row in COMMANDS],
                         ids=[row[0] for row in COMMANDS])
def test_a_dialog_a_timer_opens_during_a_command_fails_it_naming_the_dialog(page, record, make,
                                                                             timer):
    # Repeated: the refusal comes at whichever call of the wait meets the
    # dialog first, and a lost one shows only in some runs.
    for attempt in range(3):
        page.get_url("/")
        page.get_driver().execute_script(timer)
        try:
            r = record(make(), page)
        finally:
            left = leftover_dialog(page)
        assert r.status != "PASSED", (attempt, r.message)
        assert r.message.endswith(DIALOG), (attempt, r.status, r.message)
        assert "\n" not in r.message and "Traceback" not in r.message, r.message
        assert left is None, attempt


# The suite the fault was found with, as a tester runs it: each copy fails
# at the typing or at the check after it, naming the dialog, never passes.
SUITE = """
from dsl import *

for copy in range(4):
    TEST["timer dialog %%d" %% copy](
        URL("/"),
        JS(%r),
        DATA("#q", "hello", delay=0.1),
        ASSERT(ONE("#q") == "hello"),
    )
""" % AFTER_FIRST_KEY


def test_a_run_with_timer_dialogs_fails_every_copy_naming_the_dialog(
        tessaly_home, site, tmp_path, no_leftover_browsers):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "test_timer.py").write_text(SUITE, encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(folder), "--headless", "-n", "2", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5"],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    rows = summary(out)[2]
    assert len(rows) == 4 and all(status == "FATAL" for _, status, _ in rows), out
    assert len(re.findall(r"^ 🕇 %s" % re.escape(DIALOG), out, re.M)) == 4, out
    assert "Traceback" not in out and "UnexpectedAlertPresentException" not in out, out
    assert proc.returncode == 1, out
