"""What the console of a run through the installed launcher says when a
command on a real page in headless Chromium fails: the refusal the command
rode out, what a typed field holds, a session ended by the command limit,
and the wait that a check was made with."""
import re
import subprocess
import textwrap

import pytest

from support.private_install import plain
from support.webserver import WebServer

PAGE = """<html><head><title>Отчёты</title><style>
#toggle { opacity: 0; position: absolute; left: 10px; top: 10px; width: 20px; height: 20px; }
label { position: absolute; left: 0; top: 0; width: 80px; height: 40px; display: block; }
</style></head><body>
<div style="position: relative; height: 50px">
  <input id="toggle" type="checkbox"><label for="toggle">Toggle All</label>
</div>
<input id="filled" value="x">
<input id="upper" oninput="this.value = this.value.toUpperCase()">
<input id="hidden" style="display: none"><button id="off" disabled>Off</button>
</body></html>"""

HANG = "setTimeout(function () { while (true) {} }, 200)"


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": PAGE})
    yield server
    server.stop()


def run_one(tessaly_home, site, tmp_path, body, *switches):
    """One test of the given body run alone; the console text of the run."""
    suite = tmp_path / "suite"
    suite.mkdir()
    actions = textwrap.indent(body, " " * 4)
    script = 'from dsl import *\n\nTEST["case"](\n    URL("/"),\n%s)\n' % actions
    (suite / "test_case.py").write_text(script, encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless",
         "-P", "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=40", *switches],
        capture_output=True, text=True, timeout=240)
    return plain(proc.stdout + proc.stderr)


def status_of(out):
    m = re.search(r"^  Case \(Chrome\)\s+([A-Z]+)\s+[\d.]+ с", out, re.M)
    assert m, out
    return m.group(1)


@pytest.mark.parametrize("body, wanted", [
    ('CLICK("#toggle", timeout=2),\n',
     ["element click intercepted",
      'Other element would receive the click: <label for="toggle">']),
    ('DATA("#filled", "", timeout=2),\n', ["⌛ Поле '#filled' не пусто: его значение 'x'"]),
    ('DATA("#upper", "abc", timeout=2),\n',
     ["⌛ В поле '#upper' нет введённого текста 'abc': его значение 'ABC'"]),
    ('DATA("#hidden", "x", timeout=2),\n',
     ["⌛ Элемент с селектором '#hidden' найден, но не стал видимым и доступным"]),
    ('DOUBLE_CLICK("#off", timeout=2),\n',
     ["⌛ Элемент с селектором '#off' найден, но не стал видимым и доступным"]),
], ids=["click under a label", "data not emptied", "data not arrived", "data into a hidden field",
        "double click on a disabled button"])
def test_a_wait_that_runs_out_names_its_cause(tessaly_home, site, tmp_path, no_leftover_browsers,
                                             body, wanted):
    out = run_one(tessaly_home, site, tmp_path, body)
    assert status_of(out) == "TIMEOUT"
    for text in wanted:
        assert text in out, out
    assert not re.search(r"Message:\s*\n", out), out


@pytest.mark.parametrize("body", [
    'JS("while(true){}"),\n',
    'JS("while(true){}", sync=False),\n',
    'JS(%r),\nPAUSE(1),\nASSERT(ONE("#filled", "value") == "x"),\n' % HANG,
    'JS(%r),\nPAUSE(1),\nCLICK("#filled"),\n' % HANG,
], ids=["script", "async script", "read after", "click after"])
def test_a_command_past_the_limit_says_the_session_was_ended(tessaly_home, site, tmp_path,
                                                            no_leftover_browsers, body):
    out = run_one(tessaly_home, site, tmp_path, body, "-P", "COMMAND_TIMEOUT=5")
    assert status_of(out) == "ERROR"
    ended = r"Команда WebDriver \w+ не выполнена за 5.0 с: сессия браузера завершена"
    assert re.search(ended, out), out
    # Not the refused connection of a call made on the ended session.
    assert "HTTPConnectionPool" not in out and "Connection refused" not in out, out


@pytest.mark.parametrize("body", [
    'ASSERT(JS("return 1", timeout=3) == 2),\n',
    'JS("return 1", timeout=3) == 2,\n',
    'ASSERT(ONE("#filled", "value", timeout=2) == "y"),\n',
], ids=["check", "bare expression", "check of a read"])
def test_a_failed_check_shows_the_wait_it_was_made_with(tessaly_home, site, tmp_path,
                                                       no_leftover_browsers, body):
    own = re.search(r"timeout=(\d)", body).group(1)
    out = run_one(tessaly_home, site, tmp_path, body)
    assert status_of(out) in ("FAILED", "FATAL")
    assert re.search(r"Тайм-аут\s+─\s+%s\.0 " % own, out), out
    assert not re.search(r"Тайм-аут\s+─\s+40\.0 ", out), out
