"""The reporter thread: every event of the report queue reaches every
reporter of CONFIG.REPORTS in queue order; a failing reporter is printed
with its traceback and the others are served; the end marker closes all."""
import pytest
from urllib3.exceptions import HTTPError

import engine
import report

CALLS = []


class EngineRecorder(report.BaseReport):
    def __init__(self):
        CALLS.append(("made", "recorder"))

    def start(self, record):
        CALLS.append(("start", record))

    def action(self, record):
        CALLS.append(("action", record))

    def close(self):
        CALLS.append(("close", "recorder"))


class EngineFailing(report.BaseReport):
    def action(self, record):
        raise ValueError("отчёт сломался на %s" % record)

    def start(self, record):
        raise HTTPError("driver gone")

    def close(self):
        CALLS.append(("close", "failing"))
        raise RuntimeError("close failed")


@pytest.fixture
def reporters(config):
    CALLS.clear()

    def use(*names):
        config(REPORTS=",".join(names))
        thread = engine.ReportsThread()
        thread.start()
        return thread
    yield use
    CALLS.clear()


def run_to_end(thread, *events):
    for event in events:
        engine._REPORT_QUEUE.put(event)
    thread.stop()
    thread.join(10)
    assert not thread.is_alive()


def test_thread_shape(reporters):
    thread = reporters("enginefailing", "enginerecorder")
    assert thread.daemon and thread.name == "reporter"
    assert [type(r) for r in thread._reports] == [EngineFailing, EngineRecorder]
    run_to_end(thread)


def test_events_reach_every_reporter_in_order(reporters, capsys):
    thread = reporters("enginefailing", "enginerecorder")
    run_to_end(thread, ("start", "r1"), ("action", "r2"), ("action", "r3"), ("stop_test", "r4"))
    assert CALLS == [("made", "recorder"), ("start", "r1"), ("action", "r2"), ("action", "r3"),
                     ("close", "failing"), ("close", "recorder")]
    err = capsys.readouterr().err
    # One traceback per failing "action"; the HTTPError of "start" says nothing.
    assert err.count("Traceback (most recent call last)") == 3  # two actions, one close
    assert "ValueError: отчёт сломался на r2\n" in err and "r3" in err
    assert "HTTPError" not in err and "RuntimeError: close failed" in err


def test_unknown_event_and_non_marker_pairs(reporters, capsys):
    thread = reporters("enginerecorder")
    run_to_end(thread, ("no_such_event", "r"), (None, "r"), ("start", None))
    assert CALLS[1:] == [("start", None), ("close", "recorder")]
    err = capsys.readouterr().err
    assert "AttributeError" in err and "no_such_event" in err
    assert "TypeError" in err
    # Raised without a Python frame, each still reads as a traceback.
    assert err.count("Traceback (most recent call last):\n") == 2


def test_items_behind_the_end_marker_are_not_read(reporters):
    thread = reporters("enginerecorder")
    engine._REPORT_QUEUE.put(("start", "before"))
    thread.stop()
    engine._REPORT_QUEUE.put(("start", "after"))
    thread.stop()
    thread.join(10)
    assert CALLS == [("made", "recorder"), ("start", "before"), ("close", "recorder")]
    assert engine._REPORT_QUEUE.qsize() == 2


class EngineUnmade(report.BaseReport):
    def __init__(self):
        raise OSError("нет каталога отчётов")


def test_failing_reporter_constructor_reaches_the_caller(config):
    config(REPORTS="enginerecorder,engineunmade")
    with pytest.raises(OSError, match="нет каталога отчётов"):
        engine.ReportsThread()
