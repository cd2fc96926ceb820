"""The reporter thread: every event of the report queue reaches every
reporter of CONFIG.REPORTS in queue order; a failing reporter is printed
with its traceback and the others are served; the end marker closes all, a
failing close told in one line."""
import pytest
from urllib3.exceptions import HTTPError

import engine
import errors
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
    assert err.count("Traceback (most recent call last)") == 2
    assert "ValueError: отчёт сломался на r2\n" in err and "r3" in err
    assert "HTTPError" not in err
    # A failing close is one line (it was a traceback before).
    assert err.endswith(
        "tessaly: Ошибка при закрытии отчёта enginefailing: RuntimeError: close failed\n")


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


class EngineExiting(report.BaseReport):
    def __init__(self):
        raise SystemExit(0)


@pytest.mark.parametrize("name, reason", [
    ("engineunmade", "OSError: нет каталога отчётов"),
    ("engineexiting", "SystemExit: 0"),
], ids=["error", "exit"])
def test_a_reporter_that_cannot_be_made_is_a_configuration_error(config, name, reason):
    # It reached the caller as it was raised before, sys.exit() too.
    config(REPORTS="enginerecorder," + name)
    with pytest.raises(errors.ParameterError) as caught:
        engine.ReportsThread()
    assert str(caught.value) == "Не удалось создать отчёт %s: %s" % (name, reason)


class EngineInterrupted(report.BaseReport):
    """Raises KeyboardInterrupt as it is made; as the entry script's signal
    handler raises it when `signalled`."""
    signalled = False

    def __init__(self):
        if EngineInterrupted.signalled:
            engine._DEFERRED_INTERRUPTS = []
        raise KeyboardInterrupt


@pytest.mark.parametrize("signalled", [False, True], ids=["its own", "a signal's"])
def test_an_interrupt_while_a_reporter_is_made_is_its_error_unless_a_signal_raised_it(
        config, monkeypatch, signalled):
    monkeypatch.setattr(EngineInterrupted, "signalled", signalled)
    config(REPORTS="engineinterrupted")
    try:
        if signalled:
            with pytest.raises(KeyboardInterrupt):
                engine.ReportsThread()
        else:
            with pytest.raises(errors.ParameterError) as caught:
                engine.ReportsThread()
            assert str(caught.value) == (
                "Не удалось создать отчёт engineinterrupted: KeyboardInterrupt")
    finally:
        engine._DEFERRED_INTERRUPTS = None


class EngineEnding(report.BaseReport):
    """Raises what ends a thread: on "start" the exception of the record,
    on close a SystemExit."""

    def start(self, record):
        CALLS.append(("ending", record.__name__))
        raise record

    def close(self):
        CALLS.append(("close", "ending"))
        raise SystemExit(3)


@pytest.mark.parametrize("exc", [SystemExit, KeyboardInterrupt, GeneratorExit],
                         ids=["exit", "interrupt", "generator-exit"])
def test_a_reporter_that_raises_what_ends_a_thread_ends_no_reporting(reporters, capsys, exc):
    thread = reporters("engineending", "enginerecorder")
    run_to_end(thread, ("start", exc), ("action", "after"))
    # The next reporter got the event, and both got the ones after it and
    # their close.
    assert CALLS == [("made", "recorder"), ("ending", exc.__name__), ("start", exc),
                     ("action", "after"), ("close", "ending"), ("close", "recorder")]
    err = capsys.readouterr().err
    assert err.count("Traceback (most recent call last)") == 1 and exc.__name__ in err
    assert err.endswith("tessaly: Ошибка при закрытии отчёта engineending: SystemExit: 3\n")
