"""Runs stopped while their tests are inside a tester's own code (a step that
sleeps, a trigger's setup_test that hangs), where no wait of the system ends
at the stop. Every copy the summary counts has its row under "Попытки:",
and every reporter sees one stop_test for it with the status its row shows."""
import collections
import os
import signal
import subprocess
import time

import pytest

from support.private_install import plain
from support.run_output import suite, summary

# Writes "stop_test|test status" for every test's end, and "close".
ENDS_REPORTER = '''
import os
from report import BaseReport


def _write(line):
    with open(os.environ["EVENT_LOG"], "a", encoding="utf-8") as log:
        log.write(line + "\\n")


class Ends(BaseReport):
    def stop_test(self, report):
        _write("stop_test|%s" % report.test_status)

    def close(self):
        _write("close")
'''

# Notes that it has begun, then keeps its worker for two minutes.
HANGS = '''
def _hang():
    import os
    import time
    with open(os.environ["HANG_LOG"], "a", encoding="utf-8") as log:
        log.write("hangs\\n")
    time.sleep(120)
'''

HANGING_TRIGGER = HANGS + '''

from trigger import BaseTrigger


class Hanging(BaseTrigger):
    def setup_test(self, browser, test_id, test_scope, test_args):
        _hang()
'''

SLEEPING_STEP = HANGS + '''

def SLEEPS(driver):
    _hang()
'''


class StoppedRun:
    """A run through the launcher in a process group of its own, as a
    terminal starts it, that is stopped by signals to that group."""

    def __init__(self, install, tmp_path, folder, *switches):
        install.add_extension("ends.py", ENDS_REPORTER)
        self.events = tmp_path / "events.log"
        self.hanging = tmp_path / "hanging.log"
        env = install.environment({"EVENT_LOG": str(self.events), "HANG_LOG": str(self.hanging)})
        self.proc = subprocess.Popen(
            install.command(folder, "-P", "REPORTS=console,ends", *switches),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
            start_new_session=True, preexec_fn=default_hangup)

    def wait_for_hanging(self, count, timeout=90):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.hanging.exists() and len(self.hanging.read_text().splitlines()) >= count:
                return
            assert self.proc.poll() is None, self.proc.communicate()
            time.sleep(0.1)
        pytest.fail("the tests never reached their own code")

    def stop(self, *signals):
        for signum in signals:
            os.killpg(self.proc.pid, signum)
        out, err = self.proc.communicate(timeout=150)
        return plain(out), err

    def check(self, out, err):
        """The rows, the counts and the reporter's ends agree; returns the counts."""
        assert "Traceback" not in err, err
        count, counts, rows = summary(out)
        shown = collections.Counter(status for _, status, _ in rows)
        assert shown == collections.Counter(counts), out
        lines = self.events.read_text("utf-8").splitlines()
        assert lines[-1] == "close", lines
        ended = collections.Counter(line.split("|")[1] for line in lines[:-1])
        assert ended == shown, (lines, out)
        return counts


def default_hangup():
    # A run started under nohup still ends on the hang-up these tests send.
    signal.signal(signal.SIGHUP, signal.SIG_DFL)


@pytest.mark.parametrize("where", ["step", "setup_test"])
def test_one_interrupt_gives_every_copy_stopped_in_its_own_code_its_row(install, tmp_path,
                                                                         site, where):
    if where == "step":
        folder = suite(tmp_path, site, sleeping=SLEEPING_STEP + "".join(
            "TEST['Спит %d'](OPEN, SLEEPS)\n" % n for n in range(2)))
        switches = ()
    else:
        install.add_extension("hanging.py", HANGING_TRIGGER)
        folder = suite(tmp_path, site, plain="".join(
            "TEST['Ждёт %d'](OPEN)\n" % n for n in range(2)))
        switches = ("-P", "TRIGGER=hanging")
    run = StoppedRun(install, tmp_path, folder, "-n", "2", *switches)
    run.wait_for_hanging(2)
    out, err = run.stop(signal.SIGINT)
    assert run.proc.returncode == 130, out + err
    assert run.check(out, err) == {"STOPPED": 2}


# Eight tests, every fourth inside its own code until the run is stopped:
# (signals sent to the run's group, workers, pooled sessions, exit status).
STOPS = [
    ((signal.SIGINT, signal.SIGINT), "2", False, 130),
    ((signal.SIGTERM, signal.SIGINT), "3", True, 143),
    ((signal.SIGHUP, signal.SIGHUP), "2", True, 129),
    ((signal.SIGINT, signal.SIGTERM), "4", False, 143),
]


@pytest.mark.parametrize("signals, threads, pooled, status", STOPS,
                         ids=["-".join(s.name for s in case[0]) + "-n" + case[1] +
                              ("-vc" if case[2] else "") for case in STOPS])
def test_the_rows_of_a_stopped_run_match_its_counts(install, tmp_path, site, signals, threads,
                                                    pooled, status):
    tests = "".join("TEST['Тест %d'](OPEN%s)\n" % (n, ", SLEEPS" if n % 4 == 0 else "")
                    for n in range(8))
    folder = suite(tmp_path, site, mixed=SLEEPING_STEP + tests)
    run = StoppedRun(install, tmp_path, folder, "-n", threads, *(["-vc"] if pooled else []))
    run.wait_for_hanging(1)
    out, err = run.stop(*signals)
    assert run.proc.returncode == status, out + err
    assert run.check(out, err).get("STOPPED")


# A worker that has ended a test before the one it is stopped in: the earlier
# copy's (or repetition's) row and status both count, beside the stopped one.
LATER_SLEEPS = HANGS + '''
import os

def SECOND_SLEEPS(driver):
    if os.path.exists(os.environ["HANG_LOG"] + ".ran"):
        _hang()
    open(os.environ["HANG_LOG"] + ".ran", "w").close()
'''


@pytest.mark.parametrize("tests, switches", [
    ("t = TEST['Копии'](OPEN, SECOND_SLEEPS, single_thread=True)\nt(n=1)\nt(n=2)\n", ()),
    ("TEST['Повторы'](OPEN, SECOND_SLEEPS, retries=0)\n", ("-re", "2")),
], ids=["single-thread copies", "repetitions"])
def test_a_worker_stopped_after_a_passed_test_counts_both(install, tmp_path, site, tests,
                                                          switches):
    folder = suite(tmp_path, site, later=LATER_SLEEPS + tests)
    run = StoppedRun(install, tmp_path, folder, "-n", "1", *switches)
    run.wait_for_hanging(1)
    out, err = run.stop(signal.SIGINT)
    assert run.proc.returncode == 130, out + err
    assert run.check(out, err) == {"PASSED": 1, "STOPPED": 1}


# A test's own trigger whose making hangs past the stop and then fails; the
# run's trigger, closed once the worker is given up, lets it fail and waits
# for its worker to end, so that whatever the worker reports still reaches
# the reporters.
LATE_FAILURE = HANGS.replace("time.sleep(120)", """closing = os.environ["HANG_LOG"] + ".closing"
    for _ in range(1200):
        if os.path.exists(closing):
            raise ValueError("made too late")
        time.sleep(0.1)""") + '''

import os
import threading

from trigger import BaseTrigger


class FailsLate(BaseTrigger):
    def __init__(self):
        _hang()


class WaitsForWorkers(BaseTrigger):
    def close(self):
        open(os.environ["HANG_LOG"] + ".closing", "w").close()
        for thread in threading.enumerate():
            if type(thread).__name__ == "TestThread":
                thread.join(60)
'''


def test_a_worker_given_up_in_its_tests_trigger_reports_nothing_more(install, tmp_path, site):
    install.add_extension("late.py", LATE_FAILURE)
    folder = suite(tmp_path, site, late="TEST['Свой'](OPEN, trigger='failslate')\n")
    run = StoppedRun(install, tmp_path, folder, "-n", "1", "-P", "TRIGGER=waitsforworkers")
    run.wait_for_hanging(1)
    out, err = run.stop(signal.SIGINT)
    assert run.proc.returncode == 130, out + err
    assert run.check(out, err) == {"STOPPED": 1}
