"""Runs stopped while their tests are inside a tester's own code (a step that
sleeps, a trigger's setup_test that hangs), where no wait of the system ends
at the stop. Every copy the summary counts has its row under "Попытки:",
and every reporter sees one stop_test for it with the status its row shows."""
import collections
import os
import select
import signal
import subprocess
import threading
import time

import pytest

import engine
from grammel import PRINT, TEST
from support.copy_events import EVENTS_REPORTER, ends_by_attempt, read_events
from support.private_install import plain
from support.run_output import suite, summary
from trigger import BaseTrigger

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

    def __init__(self, install, tmp_path, folder, *switches, env=None):
        install.add_extension("ends.py", EVENTS_REPORTER)
        self.events = tmp_path / "events.log"
        self.hanging = tmp_path / "hanging.log"
        env = install.environment(dict(env or {}, EVENT_LOG=str(self.events),
                                       HANG_LOG=str(self.hanging)))
        self.proc = subprocess.Popen(
            install.command(folder, "-P", "REPORTS=console,ends", *switches),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
            start_new_session=True, preexec_fn=default_hangup)
        self.early = b""
        self.last_signal = None

    def wait_for_hanging(self, count, timeout=90):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.hanging.exists() and len(self.hanging.read_text().splitlines()) >= count:
                return
            assert self.proc.poll() is None, self.proc.communicate()
            time.sleep(0.1)
        pytest.fail("the tests never reached their own code")

    def wait_for_notice(self, timeout=30):
        """Reads the run's errors until their first line is out: the run has
        taken the signal sent (a second one sent before would merge into it)."""
        fd = self.proc.stderr.fileno()
        deadline = time.monotonic() + timeout
        while b"\n" not in self.early and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                self.early += chunk
        assert b"\n" in self.early, self.early.decode()

    def stop(self, *signals):
        """Sends the signals to the run's group, each after the notice of the
        first; the output and errors of the run."""
        for n, signum in enumerate(signals):
            if n == 1:
                self.wait_for_notice()
            self.last_signal = time.monotonic()
            os.killpg(self.proc.pid, signum)
        out, err = self.proc.communicate(timeout=150)
        return plain(out), self.early.decode() + err

    def check(self, out, err, retried=False):
        """The rows, the counts and the reporter's ends agree: each attempt
        was announced once and ended once; returns the counts. With
        retries, an attempt has a row and a stop_test, a copy one count."""
        assert "Traceback" not in err, err
        count, counts, rows = summary(out)
        # Each repetition of each copy the run counts is counted by its status.
        assert sum(counts.values()) == count, out
        shown = collections.Counter(status for _, status, _ in rows)
        if not retried:
            assert shown == collections.Counter(counts), out
        events, closed = read_events(self.events)
        assert closed, events
        ended = collections.Counter(ends_by_attempt(events).values())
        assert ended == shown, (events, out)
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


# Five copies, each of which keeps its worker in its own code: with four
# workers the fifth is never reached, and with repetitions no copy begins
# its second one. (signals, switches, copies the run counts, exit status)
UNREACHED = [
    ((signal.SIGINT,), (), 5, 130),
    ((signal.SIGINT, signal.SIGINT), (), 5, 130),
    ((signal.SIGTERM,), ("-re", "2"), 10, 143),
    ((signal.SIGINT, signal.SIGINT), ("-re", "2"), 10, 130),
]


@pytest.mark.parametrize("signals, switches, copies, status", UNREACHED, ids=[
    "-".join(s.name for s in case[0]) + "".join(case[1]) for case in UNREACHED])
def test_every_copy_a_stop_kept_from_beginning_has_its_row_and_its_events(
        install, tmp_path, site, signals, switches, copies, status):
    folder = suite(tmp_path, site, five=SLEEPING_STEP + "".join(
        "TEST['Спит %d'](OPEN, SLEEPS)\n" % n for n in range(5)))
    run = StoppedRun(install, tmp_path, folder, "-n", "4", *switches)
    run.wait_for_hanging(4)
    # The reporter has written the four starts: what follows is the stop's.
    deadline = time.monotonic() + 30
    while len(read_events(run.events)[0]) < 4 and time.monotonic() < deadline:
        time.sleep(0.05)
    before = len(read_events(run.events)[0])
    out, err = run.stop(*signals)
    if len(signals) > 1:
        assert time.monotonic() - run.last_signal < 20
    assert run.proc.returncode == status, out + err
    assert run.check(out, err) == {"STOPPED": copies}
    assert summary(out)[0] == copies
    # The fifth copy never began: no worker ran it, nor its own code.
    assert len(run.hanging.read_text().splitlines()) == 4
    events = read_events(run.events)[0]
    began = {e.title.split(" (")[0] for e in events[:before]}
    assert len(began) == 4, events[:before]
    unreached = ({"Спит %d" % n for n in range(5)} - began).pop()
    # Every copy's repetitions begin and end one after another, in run order:
    # the unreached copy's all after the stop, and its rows come last.
    reps = copies // 5
    for title in began | {unreached}:
        own = [e for e in events if e.title.split(" (")[0] == title]
        assert [e.event for e in own] == ["start", "stop_test"] * reps, own
        assert [e.attempt.split("/")[1:] for e in own] == [
            [str(n), "0"] for n in range(reps) for _ in range(2)], own
    assert all(n >= before for n, e in enumerate(events)
               if e.title.split(" (")[0] == unreached), events
    rows = summary(out)[2]
    assert [name.split(" (")[0] for name, _, _ in rows[-reps:]] == [unreached] * reps, out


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
    # The second signal ended the wait for the worker in its own code.
    assert time.monotonic() - run.last_signal < 20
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


# Attempts that end every way there is, over two repetitions: one passes,
# one fails its check, one errs, one passes on its second attempt, and one
# passes its first repetition and then cannot make its own trigger, one
# stops itself. The one retried is repeated once.
EVERY_END = """
import os

def BREAKS(driver):
    raise ValueError("сломано")

def FAILS_ONCE(driver):
    flag = os.environ["EVENT_LOG"] + ".failed"
    if not os.path.exists(flag):
        open(flag, "w").close()
        raise ValueError("первая попытка")

TEST['Проходит'](OPEN)
TEST['Не сходится'](OPEN, ASSERT("не сходится"))
TEST['Ломается'](OPEN, BREAKS)
TEST['Со второй'](OPEN, FAILS_ONCE, flaky=True, retries=1)
TEST['Свой триггер'](OPEN, trigger='secondfails')
TEST['Останавливается'](OPEN, STOP_TEST())
"""

SECOND_FAILS = """
import os

from trigger import BaseTrigger


class SecondFails(BaseTrigger):
    def __init__(self):
        made = os.environ["EVENT_LOG"] + ".made"
        if os.path.exists(made):
            raise ValueError("второй раз не создаётся")
        open(made, "w").close()
"""


# How many events the reporter has written when the run is interrupted;
# None: the run goes to its end.
MOMENTS = [None, 1, 3, 6, 10, 15]


@pytest.mark.parametrize("moment", MOMENTS, ids=[
    "not stopped" if m is None else "stopped after %d events" % m for m in MOMENTS])
def test_every_attempt_is_announced_once_and_ended_once(install, tmp_path, site, moment):
    install.add_extension("secondfails.py", SECOND_FAILS)
    folder = suite(tmp_path, site, every=EVERY_END)
    run = StoppedRun(install, tmp_path, folder, "-n", "2", "-re", "2",
                     "-P", "RETRIES_MODE=FLAKY", "-P", "RETRIES_SLEEP=0.2")
    if moment is None:
        out, err = run.proc.communicate(timeout=150)
        out = plain(out)
    else:
        deadline = time.monotonic() + 90
        while len(read_events(run.events)[0]) < moment:
            assert run.proc.poll() is None and time.monotonic() < deadline, run.proc.communicate()
            time.sleep(0.01)
        out, err = run.stop(signal.SIGINT)
        assert run.proc.returncode == 130, out + err
    counts = run.check(out, err, retried=True)
    if moment is None:
        assert run.proc.returncode == 1, out + err
        # The own trigger's second repetition is an error of its own attempt.
        assert counts == {"PASSED": 3, "RETRO": 1, "FATAL": 2, "ERROR": 3, "STOPPED": 2}, out
        assert len(read_events(run.events)[0]) > MOMENTS[-1]


# An exception whose text takes long to make, raised as a test's own trigger
# is made: its record is made while the run is being stopped.
SLOW_TEXT = HANGS + """

from trigger import BaseTrigger


class SlowText(Exception):
    def __str__(self):
        _hang()
        return "медленный текст"


class SlowToFail(BaseTrigger):
    def __init__(self):
        raise SlowText()
"""


def test_a_slow_error_text_of_a_tests_trigger_does_not_hold_the_runs_end(install, tmp_path,
                                                                          site):
    install.add_extension("slow.py", SLOW_TEXT)
    folder = suite(tmp_path, site, slow="TEST['Медленный'](OPEN, trigger='slowtofail')\n")
    run = StoppedRun(install, tmp_path, folder, "-n", "1")
    run.wait_for_hanging(1)
    out, err = run.stop(signal.SIGINT, signal.SIGINT)
    # The grace after the second interrupt, not the two minutes of the text.
    assert time.monotonic() - run.last_signal < 20
    assert run.proc.returncode == 130, out + err
    assert run.check(out, err) == {"STOPPED": 1}


# Each test polls in its own code until it is stopped, then cleans up, a
# line at a time for CLEAN_LINES tenths of a second, in one of Python's forms.
CLEANING = '''
import asyncio
import contextlib
import os
import time


def _note():
    with open(os.environ["HANG_LOG"], "a", encoding="utf-8") as log:
        log.write("hangs\\n")


def _hang():
    _note()
    while True:
        time.sleep(0.1)


def _clean(kind):
    for n in range(int(os.environ["CLEAN_LINES"])):
        with open(os.environ["HANG_LOG"] + "." + kind, "a") as log:
            log.write("%d\\n" % n)
        time.sleep(0.1)


def FINALLY(driver):
    try:
        _hang()
    finally:
        _clean("finally")


@contextlib.contextmanager
def _cleaned():
    try:
        yield
    finally:
        _clean("generator")


def GENERATOR(driver):
    with _cleaned():
        _hang()


class _Exits:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        _clean("exit")


def EXIT(driver):
    with _Exits():
        _hang()


async def ASYNC(driver):
    try:
        _note()
        while True:
            await asyncio.sleep(0.1)
    finally:
        for n in range(int(os.environ["CLEAN_LINES"])):
            with open(os.environ["HANG_LOG"] + ".async", "a") as log:
                log.write("%d\\n" % n)
            await asyncio.sleep(0.1)


TEST['Чистит finally'](OPEN, FINALLY)
TEST['Чистит генератор'](OPEN, GENERATOR)
TEST['Чистит __exit__'](OPEN, EXIT)
TEST['Чистит async'](OPEN, ASYNC)
'''


# (signals, lines of cleanup, reporter's close pause): one stop gives the
# cleanup up to the 30 s of a step of the end; after a second the grace of
# 3 s (the reporter keeps the end going meanwhile, as a slow one does).
CLEANUPS = [((signal.SIGINT,), 30, "0"), ((signal.SIGINT, signal.SIGINT), 15, "1")]


@pytest.mark.parametrize("signals, lines, pause", CLEANUPS,
                         ids=["-".join(s.name for s in case[0]) for case in CLEANUPS])
def test_a_stopped_tests_cleanup_runs_to_its_end(install, tmp_path, site, signals, lines,
                                                 pause):
    folder = suite(tmp_path, site, cleaning=CLEANING)
    run = StoppedRun(install, tmp_path, folder, "-n", "4",
                     env={"CLEAN_LINES": str(lines), "CLOSE_PAUSE": pause})
    run.wait_for_hanging(4)
    out, err = run.stop(*signals)
    assert run.proc.returncode == 130, out + err
    assert run.check(out, err) == {"STOPPED": 4}
    for kind in ("finally", "generator", "exit", "async"):
        written = tmp_path / ("hanging.log." + kind)
        assert written.exists() and written.read_text().split() == [
            str(n) for n in range(lines)], (kind, err)
    assert "_GivenUp" not in err, err


# ---- a worker given up in the middle of its failure path, in one process ----

class HeldText(Exception):
    """An error whose text is made only once the test lets it."""

    def __init__(self):
        super().__init__()
        self.inside = threading.Event()
        self.go = threading.Event()

    def __str__(self):
        self.inside.set()
        self.go.wait(15)
        return "текст"


def drained():
    out = []
    while not engine._REPORT_QUEUE.empty():
        name, record = engine._REPORT_QUEUE.get_nowait()
        out.append((name, str(record.test_status)))
    return out


def broken_at_start(monkeypatch, error):
    class BreaksAtStart(engine.Engine):
        def start(self, *args, **kwargs):
            raise error
    monkeypatch.setattr(engine, "Engine", BreaksAtStart)


def broken_trigger(monkeypatch, error):
    class BrokenOnMaking(BaseTrigger):
        def __init__(self):
            raise error


@pytest.mark.parametrize("breaks, test_args", [
    (broken_at_start, {}),
    (broken_trigger, {"trigger": "brokenonmaking"}),
], ids=["attempt raises", "own trigger raises"])
def test_a_worker_given_up_while_its_error_is_recorded(model, config, monkeypatch, breaks,
                                                       test_args):
    config(BROWSERS="chrome")
    error = HeldText()
    breaks(monkeypatch, error)
    drained()
    test = TEST["Сломан"](PRINT("x"), **test_args)
    worker = engine.TestThread([test], BaseTrigger())
    worker.start()
    try:
        assert error.inside.wait(10)
        began = time.monotonic()
        counted = worker.give_up()
        # Given up at once, while the record is still being made.
        assert time.monotonic() - began < 3 and not error.go.is_set()
    finally:
        error.go.set()
        worker.join(20)
    assert not worker.is_alive()
    assert counted == ["STOPPED"]
    assert [row["status"] for row in worker.get_test_table()] == ["STOPPED"]
    # One start, one end; the worker's late error and end are dropped.
    events = drained()
    assert [name for name, _ in events] == ["start", "stop_test"], events
    assert events[-1][1] == "STOPPED"
