"""What an action through a frame pointer sends to the browser, beside the
same action with the frames entered by hand: the pointer walks its path once
per action, so it sends no more WebDriver commands than the FRAME steps do.
Commands are counted by a logging layer around the session's own executor;
each count covers the action records whole, as the engine runs them."""
import pytest

from dsl import ASSERT, CLICK, COUNT, FRAME, NOT, ONE
from grammel import FP
from support.form_site import in_top_document, names, page, site  # noqa: F401
from support.location_site import session, settings  # noqa: F401
from support.webdriver_commands import commands

# (pointer action, the same action through FRAME steps, the pointer's commands)
ROUTES = {
    "read two levels deep": (
        lambda: [ASSERT(ONE(FP("#frame1", "#frame2", "#f2-btn")) == "in frame two")],
        lambda: [FRAME("#frame1"), FRAME("#frame2"), ASSERT(ONE("#f2-btn") == "in frame two"),
                 FRAME()],
        11),
    "read one level deep": (
        lambda: [ASSERT(ONE(FP("#frame1", "#f1-btn")) == "in frame one")],
        lambda: [FRAME("#frame1"), ASSERT(ONE("#f1-btn") == "in frame one"), FRAME()],
        8),
    "click two levels deep": (
        lambda: [CLICK(FP("#frame1", "#frame2", "#f2-btn"))],
        lambda: [FRAME("#frame1"), FRAME("#frame2"), CLICK("#f2-btn"), FRAME()],
        15),
}


def sent_by(page, record, steps):
    with commands(page) as sent:
        for step in steps:
            assert record(step, page).status == "PASSED", step
    assert in_top_document(page)
    return sent


@pytest.mark.parametrize("route", list(ROUTES))
def test_an_action_through_a_pointer_costs_no_more_commands_than_frame_steps(page, record, route):
    pointer, by_hand, pinned = ROUTES[route]
    through_pointer = sent_by(page, record, pointer())
    through_frames = sent_by(page, record, by_hand())
    # The walk searches each part once, enters each frame once and comes
    # back once: no second walk for the scroll at binding, none per
    # attribute read.
    assert len(through_pointer) == pinned, through_pointer
    assert len(through_pointer) <= len(through_frames), (through_pointer, through_frames)
    assert "actions" not in through_pointer
    if route.startswith("click"):
        assert names(page, "click:") == ["click:f2-btn", "click:f2-btn"]


# A read asks for no shown element: one the page hides (a file input shown
# only by its label, a hidden field's token) reads through the pointer as
# it reads with the frames entered by hand.
HIDDEN_READS = [
    ("ONE", lambda sel: ASSERT(ONE(sel, "attr::type") == "file")),
    ("COUNT", lambda sel: ASSERT(COUNT(sel) == 1)),
    ("NOT attribute", lambda sel: NOT(sel, "attr::accept")),
]


@pytest.mark.parametrize("read", [row[1] for row in HIDDEN_READS], ids=[row[0] for row in HIDDEN_READS])
def test_a_hidden_element_reads_through_a_pointer_as_through_frame_steps(page, record, read):
    by_hand = [FRAME("#frame1"), FRAME("#frame2"), read("#f2-file"), FRAME()]
    assert [record(step, page).status for step in by_hand] == ["PASSED"] * 4
    r = record(read(FP("#frame1", "#frame2", "#f2-file")), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert in_top_document(page)
