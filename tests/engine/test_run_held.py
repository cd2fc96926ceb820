"""Runs whose interpreter a step or an extension holds in C code for a while:
an orderly end that is only slow keeps its summary and its reports; the
stop is told at once, readably under any encoding; a stopped process is not
taken for a held one. (Runs held for good: test_run_ends.py.)"""
import os
import signal
import subprocess
import time

import pytest

from support.run_output import suite, summary
from test_run_ends import NOT_ENDED, WAITS, GroupRun, logged, run_tmp  # noqa: F401

# A reporter whose close() keeps the interpreter for 5 s in one C call (as a
# large report's serialisation does), then writes its report.
SLOW_CLOSE = """
import ctypes
import os
from report import BaseReport


class Slow(BaseReport):
    def close(self):
        ctypes.PyDLL(None).sleep(5)
        with open(os.environ["REPORT_FILE"], "w") as report:
            report.write("отчёт\\n")
"""

# A test in its own code that pauses often: a stop does not end it.
SLEEPING = WAITS + """
import time

def NAPS(driver):
    note_waiting()
    for _ in range(6000):
        time.sleep(0.1)

TEST['Дремлет'](OPEN, NAPS)
"""

STOPPING = {
    signal.SIGINT: "tessaly: прогон останавливается; повторное Ctrl+C остановит его сразу",
    signal.SIGTERM: "tessaly: прогон останавливается по сигналу SIGTERM; повторный сигнал "
                    "остановит его сразу",
}


@pytest.fixture
def sleeping(install, tmp_path, site, run_tmp):
    """Starts a run of SLEEPING whose reporter closes slowly (SLOW_CLOSE);
    gives the run and the report file it writes."""
    def start(env=None):
        install.add_extension("slow.py", SLOW_CLOSE)
        report = tmp_path / "report.txt"
        run = GroupRun(install, tmp_path, run_tmp, suite(tmp_path, site, naps=SLEEPING),
                       "-n", "1", "-P", "REPORTS=console,slow",
                       env=dict(env or {}, REPORT_FILE=str(report)))
        return run, report
    return start


@pytest.mark.parametrize("signals, status, reported", [
    ((signal.SIGTERM,), 143, True), ((signal.SIGINT,), 130, True),
    ((signal.SIGINT, signal.SIGINT), 130, False),
], ids=["one termination", "one interrupt", "two interrupts"])
def test_a_run_whose_reporter_holds_the_interpreter_as_it_closes_ends_in_order(
        sleeping, signals, status, reported):
    run, report = sleeping()
    run.wait_for_browsers(1)
    os.kill(run.proc.pid, signals[0])
    run.wait_for_error_line("остановит его сразу")
    for signum in signals[1:]:
        os.kill(run.proc.pid, signum)
    out, err = run.finish()
    assert run.proc.returncode == status, out + err
    assert NOT_ENDED not in err, err
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out
    # A lone stop gives the reporters their whole time: the report is
    # written; after a second they get their grace, as any end step does.
    if reported:
        assert report.read_text() == "отчёт\n"


def test_a_run_stopped_across_its_due_moment_ends_in_order(sleeping):
    run, report = sleeping()
    run.wait_for_browsers(1)
    os.kill(run.proc.pid, signal.SIGINT)
    run.wait_for_error_line("остановит его сразу")
    os.kill(run.proc.pid, signal.SIGINT)
    # Stopped, as a debugger or a job control stops it, longer than the
    # interpreter may stay held: nothing held it meanwhile.
    os.kill(run.proc.pid, signal.SIGSTOP)
    time.sleep(12)
    os.kill(run.proc.pid, signal.SIGCONT)
    out, err = run.finish()
    assert run.proc.returncode == 130, out + err
    assert NOT_ENDED not in err, err
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out


@pytest.mark.parametrize("encoding", [None, "ascii"], ids=["utf-8", "ascii"])
def test_the_stop_is_told_readably_under_any_encoding(sleeping, encoding):
    run, _ = sleeping(env={"PYTHONIOENCODING": encoding} if encoding else None)
    run.wait_for_browsers(1)
    os.kill(run.proc.pid, signal.SIGTERM)
    notice = STOPPING[signal.SIGTERM]
    if encoding:
        notice = ("tessaly: progon ostanavlivaetsya po signalu SIGTERM; povtornyy signal "
                  "ostanovit ego srazu")
    run.wait_for_error_line(notice)
    os.kill(run.proc.pid, signal.SIGTERM)
    out, err = run.finish()
    assert run.proc.returncode == 143, out + err
    assert err.splitlines().count(notice) == 1, err
    assert "\\u" not in err, err


# A step that holds the interpreter in C for a minute, once its browser is up.
HOLDS_A_MINUTE = WAITS + """
import ctypes

def HOLD(driver):
    note_waiting()
    ctypes.PyDLL(None).sleep(60)

TEST['Держит'](OPEN, HOLD)
"""


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM], ids=["interrupt", "termination"])
def test_a_lone_stop_while_a_step_holds_the_interpreter_is_told_at_once(
        install, tmp_path, site, run_tmp, signum):
    run = GroupRun(install, tmp_path, run_tmp, suite(tmp_path, site, held=HOLDS_A_MINUTE),
                   "-n", "1")
    try:
        run.wait_for_browsers(1)
        time.sleep(0.3)  # inside the C call
        os.kill(run.proc.pid, signum)
        # Long before the step lets the interpreter go.
        run.wait_for_error_line(STOPPING[signum], timeout=30)
        assert run.proc.poll() is None
    finally:
        os.killpg(run.proc.pid, signal.SIGKILL)
        run.proc.wait()


# Whether the process keeps a thread of the last resort, and the switch
# interval, after a loop() whose trigger's close() the user stopped twice
# and which left that close behind.
STOPPED_LOOP = """
import os, signal, sys, time

def threads():
    return sorted(os.listdir("/proc/self/task"))

before = threads()
import engine, parameter, trigger
print("import", threads() == before)


def noted(signum, frame):
    deferred = engine._DEFERRED_INTERRUPTS
    if not isinstance(deferred, list):
        raise KeyboardInterrupt
    deferred.append(signum)


signal.signal(signal.SIGINT, noted)


class Closes(trigger.BaseTrigger):
    def close(self):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(0.3)
        os.kill(os.getpid(), signal.SIGINT)
        while True:
            time.sleep(0.05)


parameter.CONFIG.REPORTS = "console"
parameter.CONFIG.SILENTLY = True
parameter.CONFIG.TRIGGER = "closes"
interval = sys.getswitchinterval()
engine.loop()
print("interval", sys.getswitchinterval() == interval)
names = [open("/proc/self/task/%s/comm" % t).read().strip() for t in threads()]
print("left", [name for name in names if name.startswith("tsl-")])
sys.stdout.flush()
os._exit(0)
"""


def test_a_stopped_loop_gives_back_the_switch_interval_and_ends_its_watch(run_python):
    proc = run_python(STOPPED_LOOP)
    assert proc.stdout.splitlines() == ["import True", "interval True", "left []"], (
        proc.stdout + proc.stderr)
