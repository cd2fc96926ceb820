"""The engine module's frame: what importing it gives, the run state that
other modules read, and the worker names."""
import itertools

import pytest

import engine
import errors
import parameter
from support.engine_browsers import HAS_SESSION

STAND_IN = "" if HAS_SESSION else (
    "import sys, types\n"
    "m = types.ModuleType('browsers'); m.Browser = type('Browser', (), {})\n"
    "sys.modules['browsers'] = m\n")


def test_import_state_and_star_import(run_python):
    code = STAND_IN + (
        "import threading\n"
        "before = threading.active_count()\n"
        "import engine\n"
        "ns = {}\n"
        "exec('from engine import *', ns)\n"
        "print(sorted(k for k in ns if k != '__builtins__'))\n"
        "print(engine.__all__, engine.loop.process_counter, engine.thread_counter.use_thred)\n"
        "print(threading.active_count() - before, engine._REPORT_QUEUE.qsize())\n"
        "print(engine.BrowserManager._POOL_BROWSER)\n")
    out = run_python(code, check=True).stdout.splitlines()
    assert out == ["['loop']", "('loop',) 0 set()", "0 0", "{}"]


def test_classes_bases_and_names():
    import threading
    for name in ("ReportData", "BrowserManager"):
        cls = getattr(engine, name)
        assert cls.__bases__ == (object,) and type(cls) is type
    assert engine.ReportsThread.__bases__ == (threading.Thread,)
    assert type(engine.BrowserManager.__dict__["start"]) is classmethod
    assert type(engine.BrowserManager.__dict__["exit"]) is classmethod
    assert engine.BrowserManager.__dict__["__bool__"] is \
        engine.BrowserManager.__dict__["__nonzero__"]
    assert type(engine.BrowserManager._POOL_LOCK) is type(threading.Lock())


def test_navicor_counts_workers_through_the_engine():
    import navicor
    assert navicor.count_process() == 0
    engine.loop.process_counter = 3
    assert navicor.count_process() == 3


def test_navicor_asks_the_engine_s_loop_when_it_counts(monkeypatch):
    import navicor

    def stand_in():
        pass
    stand_in.process_counter = 7
    monkeypatch.setattr(engine, "loop", stand_in)
    assert navicor.count_process() == 7
    del stand_in.process_counter
    with pytest.raises(AttributeError):
        navicor.count_process()


def test_loop_with_an_empty_run_list(model, config):
    config(REPORTS="console", SILENTLY=True)
    count, status, rows = engine.loop()
    assert (count, rows) == (0, [])
    assert list(status) == [name for name, _ in parameter.TEST_STATUS]
    assert set(status.values()) == {0}
    assert engine.loop.process_counter == 0 and not engine.thread_counter.use_thred


@pytest.mark.parametrize("entry", ["PASSED", ("PASSED",), 5],
                         ids=["a name", "one item", "a number"])
def test_a_status_set_that_yields_no_pairs_is_refused(model, config, monkeypatch, entry):
    config(REPORTS="console", SILENTLY=True)
    monkeypatch.setattr(engine, "TEST_STATUS", [("UNKNOWN", "UNKNOWN"), entry])
    with pytest.raises(TypeError, match=r"TEST_STATUS yields pairs \(name, status\), got "):
        engine.loop()


class Unsignalled:
    """An end event whose set() fails."""

    def set(self):
        raise RuntimeError("the end cannot be signalled")


def test_a_worker_whose_end_cannot_be_signalled_raises_its_own_error(config, monkeypatch):
    config(THREADS=1)
    monkeypatch.setattr(engine, "_WORKER_DONE", Unsignalled())
    worker = engine.TestThread([object()], None)
    with pytest.raises(AttributeError, match="repeated"):
        worker.run()
    assert worker._ran


def test_loop_and_thread_counter_are_functions_of_the_module():
    for fn, name in ((engine.loop, "loop"), (engine.thread_counter, "thread_counter")):
        assert (fn.__name__, fn.__qualname__, fn.__module__) == (name, name, "engine")
        assert repr(fn) == "<function %s>" % name
    assert type(engine.loop) is type(engine.thread_counter)
    # Their type is no name of the module.
    assert not any(value is type(engine.loop) for value in vars(engine).values())


def test_loop_takes_no_arguments():
    with pytest.raises(TypeError):
        engine.loop(1)


def names(counter, n):
    return list(itertools.islice(counter, n))


@pytest.mark.parametrize("threads, first", [
    (1, ["1", "1", "1"]),
    (8, ["1", "2", "3", "4", "5", "6", "7", "8", "1"]),
    (12, ["01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "01"]),
    (100, ["001", "002", "003"]),
])
def test_worker_names_in_turn(config, threads, first):
    config(THREADS=threads)
    assert names(engine.thread_counter(), len(first)) == first


def test_worker_names_skip_listed_workers_and_wrap(config):
    config(THREADS=3)
    counter = engine.thread_counter()
    used = engine.thread_counter.use_thred
    assert names(counter, 3) == ["1", "2", "3"]
    used.update({"1", "3"})
    assert next(counter) == "2"
    used.update({"2"})
    used.discard("1")
    # The search passes 2 and 3, both in use, and wraps to 1.
    assert next(counter) == "1"


def test_worker_names_all_in_use_raise_and_recover(config):
    config(THREADS=2)
    counter = engine.thread_counter.counter
    engine.thread_counter.use_thred.update({"1", "2"})
    with pytest.raises(errors.EngineError, match="1-2"):
        next(counter)
    with pytest.raises(errors.EngineError):
        next(counter)
    engine.thread_counter.use_thred.discard("2")
    assert next(counter) == "2"


def test_worker_names_read_the_thread_count_afresh(config):
    config(THREADS=12)
    counter = engine.thread_counter()
    assert names(counter, 11)[-1] == "11"
    config(THREADS=3)
    # Beyond the new count the search starts again at the first name.
    assert next(counter) == "1"


def test_run_state_reset():
    engine.thread_counter.use_thred.update({"1", "2"})
    engine.loop.process_counter = 2
    engine._REPORT_QUEUE.put(("action", None))
    engine._REPORT_QUEUE.put((None, None))
    engine._reset_run_state()
    assert engine.thread_counter.use_thred == set()
    assert engine.loop.process_counter == 0
    assert engine._REPORT_QUEUE.empty()


# Stops of one run count for none after it: a later run in the same process
# whose step holds the interpreter for a few seconds is not ended.
LOOPS_AFTER_A_STOP = """
import ctypes, os, signal, time
signal.signal(signal.SIGINT, lambda *_: None)
import engine, parameter
parameter.CONFIG.REPORTS = "console"
parameter.CONFIG.SILENTLY = True
engine.loop()
os.kill(os.getpid(), signal.SIGINT)
os.kill(os.getpid(), signal.SIGINT)
time.sleep(0.5)  # any thread may take them
engine.loop()
# Held in C beyond the last resort's grace, for a time no load stretches:
# a C sleep that keeps the interpreter's lock.
ctypes.PyDLL(None).sleep(5)
print("ended in order")
"""


def test_a_later_loop_does_not_count_the_stops_of_an_earlier_one(run_python):
    proc = run_python(LOOPS_AFTER_A_STOP)
    assert (proc.returncode, proc.stdout, proc.stderr) == (0, "ended in order\n", "")
