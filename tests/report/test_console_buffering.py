"""One test on screen at a time: the texts of concurrent tests come out one
test after another, each block whole, in the order the tests end and start."""
import pytest

import report
from support.console_text import CONSOLE, DEBUG, ERROR, MES_WARNING, MESSAGE, RULE, STEP, TITLE, heading, printed
from support.report_records import Record

TITLES = {"A": "alpha", "B": "beta", "C": "gamma"}


def rec(tid, **kw):
    kw.setdefault("title", TITLES.get(tid, tid.lower()))
    return Record(tid, **kw)


def feed(console, events):
    for event in events:
        name, tid, *kw = event
        getattr(console, name)(rec(tid, **(kw[0] if kw else {})))


def alone(events, tid):
    """What one test's own events print when it runs alone."""
    from io import StringIO
    import sys
    out, saved = StringIO(), sys.stdout
    sys.stdout = out
    try:
        feed(report.Console(), [e for e in events if e[1] == tid])
    finally:
        sys.stdout = saved
    return out.getvalue()


def head(tid):
    return heading(TITLES[tid].capitalize() + " (Chrome - 120.0)")


# Three tests that run side by side; gamma fails and ends first, then alpha
# (on screen) ends, which hands the screen to beta.
THREE = [
    ("start", "A"), ("start", "B"), ("start", "C"),
    ("start_step", "A", dict(step="a1")),
    ("start_step", "B", dict(step="b1")),
    ("action", "B", dict(name="OPEN('/b')", time=0.5)),
    ("message", "B", dict(messages=["b-msg"])),
    ("start_step", "C", dict(step="c1")),
    ("action", "A", dict(name="CLICK('#a')", time=1.25)),
    ("message", "A", dict(messages=["a-msg"])),
    ("action", "C", dict(name="CHECK('#c')", flags={"fail"}, messages=["c-fail"])),
    ("test_error", "C", dict(name="CHECK('#c')", flags={"fail"}, messages=["c-fail"])),
    ("stop_step", "C"),
    ("stop_test", "C"),
    ("warning", "B", dict(warnings=[("b-warn", "")])),
    ("stop_step", "A"),
    ("stop_test", "A", dict(messages=["a-end"])),
    ("message", "B", dict(messages=["b-late"])),
    ("stop_test", "B"),
]

FILTERED = DEBUG + "\n Тайм-аут  ─  5.0 \n" + CONSOLE


def test_three_concurrent_tests_come_out_whole_and_in_turn(config, shown):
    console = report.Console()
    before_alpha_ends = THREE.index(("stop_test", "A", dict(messages=["a-end"])))
    feed(console, THREE[:before_alpha_ends])
    assert shown() == printed(head("A"), STEP + "⦁ a1", MESSAGE + "a-msg")
    feed(console, THREE[before_alpha_ends:])
    console.close()
    assert shown() == printed(
        TITLE + "a-end",
        # gamma ended while held: its block comes first
        head("C"), STEP + "⦁ c1", ERROR + "✗ c-fail" + FILTERED,
        # then beta takes the screen: what it held, then live
        head("B"), STEP + "⦁ b1", MESSAGE + "b-msg",
        MES_WARNING + "! WARNING: b-warn" + FILTERED,
        MESSAGE + "b-late")
    assert console._current_test == "" and console._bufer == {} and console._result == {}


@pytest.mark.parametrize("use_debug", [False, True])
def test_each_block_is_what_the_test_prints_alone(config, shown, use_debug):
    config.DEBUG = use_debug
    feed(report.Console(), THREE)
    assert shown() == alone(THREE, "A") + alone(THREE, "C") + alone(THREE, "B")


def test_one_at_a_time_is_the_plain_event_order(shown):
    events = [("start", "A"), ("message", "A", dict(messages=["1"])), ("stop_test", "A"),
              ("start", "B"), ("message", "B", dict(messages=["2"])), ("stop_test", "B")]
    feed(report.Console(), events)
    assert shown() == printed(head("A"), MESSAGE + "1", head("B"), MESSAGE + "2")


def test_held_test_ending_first_follows_the_test_on_screen(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("message", "B", dict(messages=["b"])),
                   ("stop_test", "B"), ("message", "A", dict(messages=["a"]))])
    assert shown() == printed(head("A"), MESSAGE + "a")
    feed(console, [("stop_test", "A")])
    assert shown() == printed(head("B"), MESSAGE + "b")
    assert console._current_test == ""


def test_ended_blocks_print_in_the_order_they_ended_then_the_earliest_running(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("start", "C"), ("start", "D"),
                   ("message", "D", dict(messages=["d"])), ("message", "B", dict(messages=["b"])),
                   ("stop_test", "D"), ("stop_test", "B"), ("message", "C", dict(messages=["c"]))])
    shown()
    feed(console, [("stop_test", "A")])
    assert shown() == printed(heading("D (Chrome - 120.0)"), MESSAGE + "d",
                              head("B"), MESSAGE + "b", head("C"), MESSAGE + "c")
    assert console._current_test == "C"
    feed(console, [("message", "C", dict(messages=["live"]))])
    assert shown() == printed(MESSAGE + "live")


@pytest.mark.parametrize("use_debug", [False, True])
def test_end_of_a_sub_test_keeps_its_test_in_place(config, shown, use_debug):
    config.DEBUG = use_debug
    rule = [CONSOLE + RULE * 80 + "\n"] if use_debug else []
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B")])
    shown()
    feed(console, [("stop_test", "A", dict(is_parent=True)),
                   ("stop_test", "B", dict(is_parent=True))])
    assert shown() == printed(*rule)
    assert console._current_test == "A" and list(console._bufer) == ["B"]
    feed(console, [("stop_test", "A")])
    assert shown().endswith(printed(*rule))  # beta's held texts, its closing rule last
    assert console._current_test == "B"


def test_texts_of_tests_not_followed_are_dropped(shown):
    console = report.Console()
    feed(console, [("message", "X", dict(messages=["never started"])), ("start", "A"),
                   ("stop_test", "A"), ("message", "A", dict(messages=["after the end"])),
                   ("stop_test", "A", dict(messages=["second end"]))])
    assert shown() == printed(head("A"))


def test_second_end_of_a_held_test_joins_its_block(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("stop_test", "B", dict(messages=["stopped"])),
                   ("stop_test", "B", dict(messages=["closed"])), ("stop_test", "A")])
    assert shown() == printed(head("A"), head("B"), TITLE + "stopped", TITLE + "closed")


def test_close_prints_each_held_block_as_one_text(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("start", "C"),
                   ("message", "B", dict(messages=["b"])), ("message", "C", dict(messages=["c"])),
                   ("stop_test", "C"), ("message", "A", dict(messages=["a"]))])
    shown()
    console.close()
    assert shown() == printed(head("C") + "\n" + MESSAGE + "c",
                              head("B") + "\n" + MESSAGE + "b")
    # a test whose end never came keeps the screen; close leaves the state alone
    assert console._current_test == "A" and list(console._result) == ["C"]


def test_retried_held_test_keeps_every_attempt(shown):
    console = report.Console()
    retry = dict(attempt=1, retries=2)
    feed(console, [("start", "A"), ("start", "B"), ("message", "B", dict(messages=["try 0"])),
                   ("stop_test", "B"),
                   ("start", "B", retry), ("message", "B", dict(messages=["try 1"])),
                   ("stop_test", "B", retry)])
    assert shown() == printed(head("A"))
    assert list(console._result) == ["B"] and console._bufer == {}
    feed(console, [("stop_test", "A")])
    assert shown() == printed(head("B"), MESSAGE + "try 0",
                              heading("Beta (Chrome - 120.0 - 1/2) "), MESSAGE + "try 1")


def test_retry_while_the_earlier_attempt_is_held_keeps_its_texts(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("message", "B", dict(messages=["try 0"])),
                   ("start", "B", dict(attempt=1, retries=1)), ("stop_test", "A")])
    assert shown() == printed(head("A"), head("B"), MESSAGE + "try 0",
                              heading("Beta (Chrome - 120.0 - 1/1) "))


def test_retry_of_the_test_on_screen_stays_on_screen(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "A", dict(attempt=1, retries=1)),
                   ("message", "A", dict(messages=["live"]))])
    assert shown() == printed(head("A"), heading("Alpha (Chrome - 120.0 - 1/1) "), MESSAGE + "live")
    assert console._bufer == {}


def test_silently_still_follows_the_tests(config, shown):
    config.SILENTLY = True
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("stop_test", "A")])
    assert console._current_test == "B" and console._bufer == {}
    config.SILENTLY = False
    feed(console, [("message", "B", dict(messages=["now"]))])
    assert shown() == printed(MESSAGE + "now")


def test_skip_of_the_test_on_screen_hands_over_the_screen(shown):
    console = report.Console()
    feed(console, [("start", "A"), ("start", "B"), ("message", "B", dict(messages=["b"])),
                   ("scip_test", "A", dict(flags={"skip_test"}))])
    assert shown() == printed(head("A"), TITLE + "Тест пропущен!", head("B"), MESSAGE + "b")
    assert console._current_test == "B"
