"""Runs ended from outside while their tests wait: an interrupt, a second
interrupt while the run ends, a termination request. Each stopped test ends
STOPPED in its row and in the counts, with one stop_test and nothing queued
after it; its waits end at once; the reporters are closed, the summary is
printed, and no browser, driver or session folder outlives the run."""
import os
import signal
import time

import pytest

from support.run_output import suite, summary
from support.private_install import plain

# Writes every report event as "event|test title|test status", and "close".
EVENTS_REPORTER = '''
import os
from report import BaseReport

EVENTS = ("start", "start_step", "stop_step", "sub_test", "message", "error", "warning",
          "action", "test_error", "fatal_error", "timeout_error", "scip_test", "stop_test")


def _write(line):
    with open(os.environ["EVENT_LOG"], "a", encoding="utf-8") as log:
        log.write(line + "\\n")


def _recorder(event):
    def note(self, report):
        _write("%s|%s|%s" % (event, report.test_title, report.test_status))
    return note


class Events(BaseReport):
    def close(self):
        _write("close")


for _event in EVENTS:
    setattr(Events, _event, _recorder(_event))
'''

# Each wait tells the test, through a line in the run's WAITING_LOG, the
# moment it begins: in the test's own code (a loop's action at each pass), or
# in the lazy value the wait reads as it begins.
POLL = """
import os
import time

def note_waiting():
    with open(os.environ["WAITING_LOG"], "a") as log:
        log.write("waits\\n")

def POLL(driver):
    # Asks the page every tenth of a second for a minute.
    note_waiting()
    for _ in range(600):
        driver.title
        time.sleep(0.1)

def TICK(driver):
    note_waiting()
    driver.title
    time.sleep(0.05)

def ninety():
    note_waiting()
    return 90

def ten_bytes():
    note_waiting()
    return 10
"""

# What the stopped test is doing: (test body, runs).
WAITS = {
    "polling function": ("POLL", 20),
    "loop of actions": ("STEP['Шаг'](LOOP(100000, [TICK]))", 3),
    "pause": ("PAUSE(ninety)", 1),
    "download check": ("CHECK_DOWNLOAD('never.csv', ten_bytes, timeout=120)", 1),
}


def waiting_suite(tmp_path, site, body, copies=1):
    tests = "".join("TEST['Ждёт %d'](OPEN, PRINT('ждём'), %s)\n" % (n, body)
                    for n in range(copies))
    return suite(tmp_path, site, waiting="from dsl import CHECK_DOWNLOAD\n" + POLL + tests)


class Run:
    """A run through the launcher that reports its events into a file."""

    def __init__(self, install, tmp_path, folder, *switches):
        install.add_extension("events.py", EVENTS_REPORTER)
        self.log = tmp_path / "events.log"
        self.waiting = tmp_path / "waiting.log"
        self.folders = [tmp_path / "download", tmp_path / "cache"]
        for made in self.folders:
            made.mkdir(exist_ok=True)
        self.proc = install.start(
            folder, "-P", "REPORTS=console,events", "-P", "DOWNLOAD_DIR=%s" % self.folders[0],
            "-P", "CACHE_DIR=%s" % self.folders[1], *switches,
            env={"EVENT_LOG": str(self.log), "WAITING_LOG": str(self.waiting)})

    def events(self):
        if not self.log.exists():
            return []
        return [tuple(line.split("|")) for line in self.log.read_text("utf-8").splitlines()]

    def wait_for_messages(self, count, timeout=90):
        """Until `count` tests have printed their message and begun their
        waits (see POLL)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if (sum(1 for e in self.events() if e[0] == "message") >= count and
                    self.waiting.exists() and len(self.waiting.read_text().split()) >= count):
                return
            assert self.proc.poll() is None, self.proc.communicate()
            time.sleep(0.1)
        pytest.fail("the tests never began to wait")

    def end(self, *signals_and_pauses):
        """Sends the signals (a number is a pause between them); the seconds
        from the first signal to the end of the run, the output and errors."""
        started = time.monotonic()
        for item in signals_and_pauses:
            if isinstance(item, float):
                time.sleep(item)
            else:
                os.kill(self.proc.pid, item)
        out, err = self.proc.communicate(timeout=120)
        return time.monotonic() - started, plain(out), err

    def check_stopped(self, out, err, copies):
        """Rows, counts and events agree that every test was stopped; the
        reporters were closed; no session folder is left."""
        assert "Traceback" not in err, err
        count, counts, rows = summary(out)
        assert (count, counts) == (copies, {"STOPPED": copies}), out
        assert sorted(status for _, status, _ in rows) == ["STOPPED"] * copies, out
        events = self.events()
        assert events[-1] == ("close",), events
        for n in range(copies):
            title = "Ждёт %d" % n
            # The title names the browser while the session is there.
            own = [e for e in events if len(e) == 3 and e[1].split(" (")[0] == title]
            ends = [i for i, e in enumerate(own) if e[0] == "stop_test"]
            assert len(ends) == 1 and ends[0] == len(own) - 1, own
            assert own[-1][2] == "STOPPED", own
            assert not [e for e in own if e[0] in ("error", "test_error", "fatal_error")], own
        for folder in self.folders:
            assert not os.listdir(folder), os.listdir(folder)


# Each run of a wait is a case of its own, so that the workers share them.
RUNS = [(wait, n) for wait, (_, runs) in WAITS.items() for n in range(1, runs + 1)]


@pytest.mark.parametrize("wait, n", RUNS, ids=[
    wait if WAITS[wait][1] == 1 else "%s, run %d" % (wait, n) for wait, n in RUNS])
def test_an_interrupt_ends_a_waiting_test_as_stopped(install, tmp_path, site, wait, n):
    folder = waiting_suite(tmp_path, site, WAITS[wait][0])
    run = Run(install, tmp_path, folder, "-n", "1")
    run.wait_for_messages(1)
    took, out, err = run.end(signal.SIGINT)
    assert run.proc.returncode == 130, out + err
    run.check_stopped(out, err, 1)
    # The wait ended with the stop, not at its own limit nor the end
    # sequence's: a generous bound on a loaded machine.
    assert took < 20, took


@pytest.mark.parametrize("pause", [0.02, 0.05, 0.1])
def test_a_second_interrupt_while_the_run_ends_loses_nothing(install, tmp_path, site, pause):
    folder = waiting_suite(tmp_path, site, "POLL", copies=4)
    run = Run(install, tmp_path, folder, "-n", "4")
    run.wait_for_messages(4)
    took, out, err = run.end(signal.SIGINT, pause, signal.SIGINT)
    assert run.proc.returncode == 130, out + err
    run.check_stopped(out, err, 4)


def test_a_termination_request_ends_the_run_as_an_interrupt_does(install, tmp_path, site):
    folder = waiting_suite(tmp_path, site, "POLL", copies=2)
    run = Run(install, tmp_path, folder, "-n", "2")
    run.wait_for_messages(2)
    took, out, err = run.end(signal.SIGTERM)
    assert run.proc.returncode == 128 + signal.SIGTERM, out + err
    run.check_stopped(out, err, 2)
