"""Double click, context menu, hover and drag and drop on a real page, also
along frame paths; and the restart of every action after its element was
replaced by the page."""
import pytest
from selenium.common.exceptions import (StaleElementReferenceException, TimeoutException,
                                        WebDriverException)

import errors
from grammel import FP
from support.form_site import (events, in_top_document, names, page, renew, site,  # noqa: F401
                               stale_once, value_of)
from support.location_site import session, settings  # noqa: F401

INNER = ("#frame1", "#frame2")


def test_double_click(page):
    assert page.double_click("#dbl") is None
    assert names(page, "dblclick:") == ["dblclick:dbl"]


def test_context_menu(page):
    assert page.mouse_menu("#menu") is None
    assert names(page, "contextmenu:") == ["contextmenu:menu"]


def mouse_moves(page, act):
    """The mouse moves of the gestures that `act` sends, as (duration, origin is an element)."""
    executor = page.get_driver().command_executor
    moves = []
    execute = executor.execute

    def logged(command, params):
        if command == "actions":
            for source in params["actions"]:
                moves.extend((step["duration"], isinstance(step.get("origin"), dict))
                             for step in source["actions"] if step["type"] == "pointerMove")
        return execute(command, params)
    executor.execute = logged
    try:
        act()
    finally:
        del executor.execute
    return moves


@pytest.mark.parametrize("act, line", [
    (lambda page: page.double_click("#dbl"), "dblclick:dbl"),
    (lambda page: page.mouse_menu("#menu"), "contextmenu:menu"),
    (lambda page: page.click("#dbl", offset_x=1, offset_y=1), "click:dbl"),
], ids=["double click", "context menu", "click at an offset"])
def test_a_gesture_at_one_point_moves_the_mouse_there_at_once(page, act, line):
    # The client moves the mouse over 250 ms by default; the events at the
    # target are the same without that pause.
    assert mouse_moves(page, lambda: act(page)) == [(0, True)]
    assert names(page, line.split(":")[0] + ":") == [line]


def test_a_double_click_waits_for_a_shown_element(page):
    with pytest.raises(TimeoutException):
        page.double_click("#hidden-btn", wait_timeout=0.3)


def test_a_context_menu_goes_ahead_on_a_hidden_element(page):
    with pytest.raises(WebDriverException) as raised:
        page.mouse_menu("#hidden-btn", wait_timeout=0.3)
    assert not isinstance(raised.value, TimeoutException)


@pytest.mark.parametrize("action, line", [
    ("double_click", "dblclick:f2-btn"),
    ("mouse_menu", "contextmenu:f2-btn"),
])
def test_clicks_along_a_frame_path(page, action, line):
    getattr(page, action)(FP(*INNER, "#f2-btn"))
    assert names(page, line.split(":")[0] + ":") == [line]
    assert in_top_document(page)


@pytest.mark.parametrize("action", ["double_click", "mouse_menu", "move_mouse",
                                    "drag_and_drop_offset"])
def test_a_path_of_frames_only_does_nothing(page, action):
    args = (5, 5) if action == "drag_and_drop_offset" else ()
    assert getattr(page, action)(FP(*INNER), *args) is None
    assert events(page) == []
    assert in_top_document(page)


# What each mouse gesture along a frame path leaves in the log of the page:
# a hover also tells where in its target the mouse landed (the centre).
GESTURES = [
    ("move_mouse", "#f2-spot", "over:f2-spot@40,15"),
    ("mouse_menu", "#f2-btn", "contextmenu:f2-btn"),
    ("double_click", "#f2-btn", "dblclick:f2-btn"),
]


def gestures(browser, line):
    """The logged lines of the same kind as `line`."""
    return [entry for entry in events(browser) if entry.startswith(line.split(":")[0] + ":")]


def clear_log(browser):
    browser._driver.execute_script("window.top.document.getElementById('log').textContent = ''")


@pytest.mark.parametrize("action, target, line", GESTURES)
def test_a_gesture_along_a_path_after_the_pointers_own_scroll(page, action, target, line):
    pointer = FP(*INNER, target)
    pointer(page)  # as a command binds it: the path is scrolled level by level first
    clear_log(page)
    getattr(page, action)(pointer)
    assert gestures(page, line) == [line]
    assert in_top_document(page)


@pytest.mark.parametrize("hidden", [40, 100])
@pytest.mark.parametrize("action, target, line", GESTURES)
def test_a_gesture_along_a_path_whose_outer_frame_is_partly_above_the_window(page, action,
                                                                            target, line, hidden):
    page._driver.execute_script(
        "var r = document.getElementById('frame1').getBoundingClientRect();"
        "window.scrollBy(0, r.top + arguments[0])", hidden)
    getattr(page, action)(FP(*INNER, target))
    assert gestures(page, line) == [line]
    assert in_top_document(page)


def test_the_first_element_that_is_no_frame_ends_the_path(page):
    page.double_click(FP("#frame1", "#f1-btn", "#nope"))
    assert names(page, "dblclick:") == ["dblclick:f1-btn"]
    assert in_top_document(page)


@pytest.mark.parametrize("action", [
    lambda b: b.double_click(FP("#frame1", "#nope"), 0.3),
    lambda b: b.move_mouse(FP("#frame1", "#nope"), wait_timeout=0.3),
    lambda b: b.mouse_menu(FP("#frame1", "#nope"), wait_timeout=0.3),
    lambda b: b.drag_and_drop(FP("#frame1", "#nope"), FP("#frame1", "#f1-btn"), 0.3),
], ids=["double click", "hover", "menu", "drag"])
def test_a_missing_part_of_a_path_ends_in_the_top_document(page, action):
    with pytest.raises(TimeoutException, match="Элемент с селектором '#nope' не найден"):
        action(page)
    # The steps after it act in the page, not inside the frame entered last.
    assert in_top_document(page)
    assert not page._driver.execute_script("return !!document.getElementById('f1-btn')")


# ---- hover ----

@pytest.mark.parametrize("x, y, point", [
    (0, 0, "50,20"),
    (0.0, 0, "50,20"),
    (10, 5, "60,25"),
    (0, 5, "50,25"),
    (-20, 0, "30,20"),
])
def test_hover_onto_an_element_or_an_offset(page, x, y, point):
    assert page.move_mouse("#spot", x, y) is None
    assert events(page) == ["over:spot@" + point]


def test_hover_along_a_frame_path(page):
    page.move_mouse(FP(*INNER, "#f2-spot"))
    assert [line.split("@")[0] for line in events(page)] == ["over:f2-spot"]
    assert in_top_document(page)


def test_hover_waits_for_an_enabled_element(page):
    with pytest.raises(TimeoutException):
        page.move_mouse("#off", wait_timeout=0.3)


# ---- drag and drop ----

def drops(browser):
    return [line for line in events(browser) if line.startswith("drop:")]


def test_drag_onto_a_target(page):
    assert page.drag_and_drop("#src", "#dst") is None
    assert [line.split(" by ")[0] for line in drops(page)] == ["drop:src->dst"]


@pytest.mark.parametrize("x, y", [(30, 10), (0, 15), (-5, 0)])
def test_drag_by_a_distance(page, x, y):
    assert page.drag_and_drop_offset("#src", x, y) is None
    assert drops(page) == ["drop:src->src by %d,%d" % (x, y)]


DRAGS = {
    "onto": (lambda b: b.drag_and_drop("#src", "#dst"), "drop:src->dst"),
    "by": (lambda b: b.drag_and_drop_offset("#src", 30, 10), "drop:src->src"),
}


@pytest.mark.parametrize("first, second", [
    ("onto", "onto"), ("onto", "by"), ("by", "onto"), ("by", "by")])
def test_two_drags_of_one_element_in_a_row(page, first, second):
    for kind in (first, second):
        DRAGS[kind][0](page)
    assert [line.split(" by ")[0] for line in drops(page)] == [DRAGS[first][1], DRAGS[second][1]]


@pytest.mark.parametrize("x, y", [(0, 0), (0.0, 0)])
def test_no_distance_drags_nothing_and_searches_nothing(page, x, y):
    assert page.drag_and_drop_offset("#nope", x, y) is None
    assert events(page) == []


def test_drag_along_two_frame_paths(page):
    page.drag_and_drop(FP(*INNER, "#f2-src"), FP(*INNER, "#f2-dst"))
    assert [line.split(" by ")[0] for line in drops(page)] == ["drop:f2-src->f2-dst"]
    assert in_top_document(page)


def test_drag_by_a_distance_along_a_frame_path(page):
    page.drag_and_drop_offset(FP(*INNER, "#f2-src"), 0, 30)
    assert drops(page) == ["drop:f2-src->f2-dst by 0,30"]
    assert in_top_document(page)


def test_two_paths_through_different_frames(page):
    with pytest.raises(errors.SelectorError) as raised:
        page.drag_and_drop(FP("#frame1", "#f1-btn"), FP("css::#frame1", "#f1-btn"))
    assert raised.value.args == ("Перемещение элемента в фрейм невозможно", "#frame1",
                                 "css::#frame1")
    assert in_top_document(page)


def test_a_frame_path_and_a_plain_selector(page):
    source = FP(*INNER, "#f2-src")
    with pytest.raises(errors.SelectorError) as raised:
        page.drag_and_drop(source, "#dst")
    assert raised.value.args == ("Перемещение элемента в фрейм невозможно", source, "#dst")
    with pytest.raises(errors.SelectorError) as raised:
        page.drag_and_drop("#src", source)
    assert raised.value.args[1:] == ("#src", source)
    assert drops(page) == []


def test_a_disabled_source_is_waited_for_and_the_target_never_searched(page):
    searched = []
    original = page.get_element
    page.get_element = lambda selector, *a, **kw: (searched.append(selector),
                                                   original(selector, *a, **kw))[1]
    with pytest.raises(TimeoutException):
        page.drag_and_drop("#off", "#dst", 0.3)
    assert searched == ["#off"]


# ---- an element that the page replaced ----

ACTIONS = {
    "click": (lambda b, s: b.click(s), "b1", "click:b1/new"),
    "double_click": (lambda b, s: b.double_click(s), "dbl", "dblclick:dbl/new"),
    "mouse_menu": (lambda b, s: b.mouse_menu(s), "menu", "contextmenu:menu/new"),
    "move_mouse": (lambda b, s: b.move_mouse(s), "spot", "over:spot/new"),
    "set_key": (lambda b, s: b.set_key(s, "x"), "empty", "key:empty/new:x"),
    "set_data": (lambda b, s: b.set_data(s, "x"), "empty", "key:empty/new:x"),
    "clear": (lambda b, s: b.clear(s), "name", "click:name/new"),
    "drag_and_drop": (lambda b, s: b.drag_and_drop(s, "#dst"), "src", "drop:src/new->dst"),
    "drag_and_drop_offset": (lambda b, s: b.drag_and_drop_offset(s, 30, 10), "src",
                             "drop:src/new->src/new"),
}


@pytest.mark.parametrize("action", sorted(ACTIONS))
def test_a_text_selector_finds_the_replaced_element_again(page, action):
    call, element_id, line = ACTIONS[action]
    stale_once(page, element_id)
    call(page, "#" + element_id)
    assert line in [entry.split("@")[0].split(" by ")[0] for entry in events(page)]


@pytest.mark.parametrize("action", sorted(ACTIONS))
def test_an_element_found_before_reaches_the_caller_stale(page, action):
    call, element_id, _ = ACTIONS[action]
    element = page.get_element("#" + element_id)
    renew(page, element_id)
    with pytest.raises(StaleElementReferenceException):
        call(page, element)
    assert all("/new" not in entry for entry in events(page))


def test_a_drag_restarts_only_when_both_selectors_are_texts(page):
    target = page.get_element("#dst")
    stale_once(page, "src")
    with pytest.raises(StaleElementReferenceException):
        page.drag_and_drop("#src", target)
    assert value_of(page, "name") == "old"


@pytest.mark.parametrize("hidden", [40, 100])
@pytest.mark.parametrize("action, target, line", GESTURES)
def test_a_gesture_inside_entered_frames_whose_outer_frame_is_partly_above_the_window(
        page, action, target, line, hidden):
    page._driver.execute_script(
        "var r = document.getElementById('frame1').getBoundingClientRect();"
        "window.scrollBy(0, r.top + arguments[0])", hidden)
    page.frame("#frame1")
    page.frame("#frame2")
    getattr(page, action)(target)
    assert gestures(page, line) == [line]
    assert page._driver.execute_script("return !!document.getElementById('f2-btn')")
