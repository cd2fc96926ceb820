"""Whole runs with a trigger or reporter extension that exits or fails: the
run's result is the tests' own, whatever the extension raised. One that
cannot be made is a configuration error in one line; a failing close is
told in one line beside the summary; a reporter that fails on an event
leaves the console and every other reporter served."""
import pytest

from support.run_output import suite, summary

EXTENSION = '''
import sys
from trigger import BaseTrigger
from report import BaseReport


def fail():
    {raise_it}


class Faulty({base}):
    def {method}(self, *args):
        fail()
'''

RAISES = {"exit": ("sys.exit(0)", "SystemExit: 0"),
          "error": ("raise RuntimeError('не вышло')", "RuntimeError: не вышло"),
          "interrupt": ("raise KeyboardInterrupt", "KeyboardInterrupt")}
KINDS = {"trigger": ("BaseTrigger", "TRIGGER=faulty", "триггер", "триггера"),
         "reporter": ("BaseReport", "REPORTS=faulty,console", "отчёт", "отчёта")}
# A KeyboardInterrupt that the extension raises itself, with no signal
# behind it, is its own error like any other.
CASES = [(kind, method, raised) for kind in KINDS for method in ("__init__", "close")
         for raised in RAISES]


@pytest.fixture(scope="module")
def site():
    from support.webserver import WebServer
    server = WebServer({"/": "<html><head><title>Главная</title></head><body></body></html>"})
    yield server
    server.stop()


def failing_suite(tmp_path, site):
    return suite(tmp_path, site, checks="""
        TEST['Проходит'](OPEN, PRINT('готово'))
        TEST['Падает'](OPEN, ASSERT(False, 'не то'), fatality=False)
    """)


@pytest.mark.parametrize("kind, method, raised", CASES,
                         ids=["-".join(case) for case in CASES])
def test_an_extension_that_exits_or_fails_never_sets_the_result(install, tmp_path, site, kind,
                                                                method, raised):
    base, setting, made, closed = KINDS[kind]
    code, reason = RAISES[raised]
    install.add_extension("faulty.py", EXTENSION.format(raise_it=code, base=base, method=method))
    proc = install.run(failing_suite(tmp_path, site), "-P", setting)
    if method == "__init__":
        # Nothing runs: the setup names what could not be made.
        assert proc.returncode == 2 and proc.stdout == ""
        assert proc.stderr == "tessaly: Не удалось создать %s faulty: %s\n" % (made, reason)
        return
    # The run's own result and its whole report stand.
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (2, {"PASSED": 1, "FAILED": 1})
    assert "готово" in proc.plain and "не то" in proc.plain
    assert proc.stderr == "tessaly: Ошибка при закрытии %s faulty: %s\n" % (closed, reason)


SIGNALLED = """
import os
import signal
import time
from trigger import BaseTrigger
from report import BaseReport


class Faulty(%s):
    def __init__(self):
        # The user's Ctrl-C while the extension is made.
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(60)
"""


@pytest.mark.parametrize("kind", list(KINDS))
def test_an_interrupt_while_an_extension_is_made_ends_the_run_as_interrupted(install, tmp_path,
                                                                             site, kind):
    base, setting = KINDS[kind][:2]
    install.add_extension("faulty.py", SIGNALLED % base)
    proc = install.run(failing_suite(tmp_path, site), "-P", setting)
    assert proc.returncode == 130 and proc.stdout == ""
    assert proc.stderr == "tessaly: прервано\n"


@pytest.mark.parametrize("raised, shown", [("SystemExit(0)", "SystemExit: 0"),
                                           ("KeyboardInterrupt()", "KeyboardInterrupt")],
                         ids=["exit", "interrupt"])
def test_a_reporter_that_raises_on_an_event_leaves_the_others_served(install, tmp_path, site,
                                                                     raised, shown):
    install.add_extension("faulty.py", EXTENSION.format(
        raise_it="raise " + raised, base="BaseReport", method="start"))
    proc = install.run(failing_suite(tmp_path, site), "-P", "REPORTS=faulty,console")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    # The console, after the faulty reporter, shows both tests.
    assert "готово" in proc.plain and "не то" in proc.plain
    assert summary(proc.plain)[:2] == (2, {"PASSED": 1, "FAILED": 1})
    # One traceback per test start, as for any reporter error.
    assert proc.stderr.count("Traceback (most recent call last)") == 2
    assert proc.stderr.count("\n%s\n" % shown) == 2


CLOSED_TRIGGER = """
import os
from trigger import BaseTrigger


class Noted(BaseTrigger):
    def close(self):
        with open(os.environ["CLOSE_LOG"], "a") as log:
            log.write("closed\\n")
"""


@pytest.mark.parametrize("args, status", [
    ([], 1), (["-P", "CHROME_DRIVER=/nonexistent/chromedriver"], 2),
], ids=["run", "browsers that cannot start"])
def test_the_run_s_trigger_is_closed_however_the_run_ends(install, tmp_path, site, args, status):
    install.add_extension("noted.py", CLOSED_TRIGGER)
    log = tmp_path / "close.log"
    proc = install.run(failing_suite(tmp_path, site), "-P", "TRIGGER=noted", *args,
                       env={"CLOSE_LOG": str(log)})
    assert proc.returncode == status, proc.stdout + proc.stderr
    assert log.read_text() == "closed\n"


HANGING_REPORTER = '''
import time
from report import BaseReport


class Hangs(BaseReport):
    def {event}(self, report):
        while True:
            time.sleep(0.1)
'''


@pytest.mark.parametrize("event, switches", [
    ("stop_test", ["-P", "WAIT_FREQUENCY=0.0000001"]), ("start", []),
], ids=["end of a test, with a tiny wait frequency", "start of a test"])
def test_a_reporter_that_never_returns_is_named_and_left_behind(install, tmp_path, site,
                                                                event, switches):
    install.add_extension("hangs.py", HANGING_REPORTER.format(event=event))
    proc = install.run(failing_suite(tmp_path, site), "-P", "REPORTS=hangs,console", *switches,
                       timeout=120)
    # The run ends within the reporters' bound with its own result.
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (2, {"PASSED": 1, "FAILED": 1})
    # The reporters after it never got the event: one line says why.
    assert proc.stderr == "tessaly: отчёт hangs не вернулся из %s() за 10 с; " \
        "отчёты после него ждут\n" % event, proc.stderr
