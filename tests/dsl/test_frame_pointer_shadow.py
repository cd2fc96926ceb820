"""A shadow-root path (`SP`) as a part of a frame pointer: it names an
element inside the frames that the pointer enters before it, and every
command that takes a frame pointer reaches that element there, as it does
with the list form of the same path. Run as the engine runs commands, in a
real headless Chromium, on a page whose frames hold web components."""
import time

import pytest

from dsl import (ASSERT, CLEAR, CLICK, COUNT, DATA, DND, DOUBLE_CLICK, FP, HOVER, KEY, MOUSE_MENU, NOT, ONE,
                 SCROLL, SP)
from support.location_site import page, session, settings  # noqa: F401
from support.shadow_events import LISTENERS, events
from support.webserver import WebServer

TOP = """<html><head><title>Top</title></head><body style="margin: 0">
<pre id="log"></pre><h1 id="top">Top</h1>
<iframe id="f1" src="/inner" style="width: 600px; height: 400px"></iframe>
""" + LISTENERS + "</body></html>"

# Every document logs into the top document's log. The host of the first
# frame stands below a tall block, so that the element in its shadow root
# must be scrolled to.
INNER = """<html><body style="margin: 0">
<div style="height: 900px"></div>
<x-host></x-host>
<iframe id="f2" src="/inner2" style="width: 400px; height: 120px"></iframe>
<script>
customElements.define('x-host', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML =
      '<button id="b" style="width: 90px; height: 30px">Press</button>' +
      '<input id="i" value="kept">' +
      '<div id="src" style="width: 40px; height: 40px; background: red">src</div>' +
      '<div id="dst" style="width: 40px; height: 40px; background: blue">dst</div>';
  }
});
</script>""" + LISTENERS + "</body></html>"

INNER2 = """<html><body style="margin: 0">
<y-host></y-host>
<script>
customElements.define('y-host', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML =
      '<span id="deep">deep value</span><button id="deep-b">Deep</button>';
  }
});
</script>""" + LISTENERS + "</body></html>"


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": TOP, "/inner": INNER, "/inner2": INNER2})
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def short_waits(settings):  # noqa: F811
    settings.WAIT_TIMEOUT = 2.0
    settings.WAIT_FREQUENCY = 0.05


def in_top_document(browser):
    return browser._driver.execute_script("return window === window.top")


def field_value(browser):
    """The value of the field in the first frame's shadow root."""
    return browser._driver.execute_script(
        "return document.getElementById('f1').contentDocument"
        ".querySelector('x-host').shadowRoot.getElementById('i').value")


def frame_scrolled(browser):
    return browser._driver.execute_script(
        "return document.getElementById('f1').contentWindow.scrollY") > 0


def in_frame(*path):
    return FP("#f1", SP("css::x-host", *path))


def two_deep(*path):
    return FP("#f1", "#f2", SP("css::y-host", *path))


# Each command with a frame pointer whose last part is a shadow path, and
# what the page shows when the command reached the element at its end.
COMMANDS = [
    ("CLICK", lambda: CLICK(in_frame("#b")), lambda b: "click:b" in events(b)),
    ("DOUBLE_CLICK", lambda: DOUBLE_CLICK(in_frame("#b")), lambda b: "dblclick:b" in events(b)),
    ("MOUSE_MENU", lambda: MOUSE_MENU(in_frame("#b")), lambda b: "contextmenu:b" in events(b)),
    ("HOVER", lambda: HOVER(in_frame("#b")), lambda b: "mouseover:b" in events(b)),
    ("DATA", lambda: DATA(in_frame("#i"), "typed"), lambda b: field_value(b) == "typed"),
    ("KEY", lambda: KEY(in_frame("#i"), "q"), lambda b: "keydown:i:q" in events(b)),
    ("CLEAR", lambda: CLEAR(in_frame("#i")), lambda b: field_value(b) == ""),
    ("SCROLL", lambda: SCROLL(in_frame("#b")), frame_scrolled),
    ("ONE", lambda: ASSERT(ONE(in_frame("#b")) == "Press"), None),
    ("ONE-value", lambda: ASSERT(ONE(in_frame("#i"), "value") == "kept"), None),
    ("COUNT", lambda: ASSERT(COUNT(in_frame("#b")) == 1), None),
    ("NOT-attr", lambda: NOT(in_frame("#b"), "disabled"), None),
    ("DND", lambda: DND(in_frame("#src"), in_frame("#dst")), lambda b: "drop:src->dst" in events(b)),
    ("two-deep ONE", lambda: ASSERT(ONE(two_deep("#deep")) == "deep value"), None),
    ("two-deep CLICK", lambda: CLICK(two_deep("#deep-b")), lambda b: "click:deep-b" in events(b)),
    ("two-deep HOVER", lambda: HOVER(two_deep("#deep-b")), lambda b: "mouseover:deep-b" in events(b)),
]


@pytest.mark.parametrize("make, seen", [row[1:] for row in COMMANDS], ids=[row[0] for row in COMMANDS])
def test_a_shadow_path_in_a_frame_pointer_is_searched_inside_its_frames(page, record, make, seen):
    r = record(make(), page)
    assert (r.status, r.message) == ("PASSED", "")
    if seen:
        assert seen(page)
    assert in_top_document(page)


def test_the_pointer_still_shows_the_shadow_path_it_was_written_with(page, record):
    command = CLICK(in_frame("css::#b"))
    assert record(command, page).status == "PASSED"
    assert repr(command) == "CLICK(FP('#f1', SP('css::x-host', 'css::#b')))"


def test_an_element_missing_at_the_end_of_the_path_is_named_by_the_path(page, record):
    r = record(CLICK(in_frame("#nope")), page)
    assert r.status != "PASSED"
    # The host is found inside the frame: what is missing is the element
    # in its shadow root, not the host in the top document.
    assert "#nope" in r.message, r.message
    assert in_top_document(page)


def test_an_empty_shadow_path_on_a_frame_pointer_is_refused_before_any_search(page, record):
    r = record(CLICK(FP("#f1", SP())), page)
    assert r.status != "PASSED"
    assert r.message == "[]", r.message
    assert events(page) == []
    assert in_top_document(page)


# The absence check takes no frame pointer: it is refused at once with the
# selector refusal's own words, whatever the pointer's parts, never with a
# search of them that failed or a wait.
REFUSED = [
    ("shadow path", lambda: FP("#f1", SP("css::x-host", "#nope")),
     "Неверный тип селектора - FP('#f1', SP('css::x-host', '#nope'))"),
    ("list", lambda: FP("#f1", ["css::x-host", "#nope"]),
     "Неверный тип селектора - FP('#f1', ['css::x-host', '#nope'])"),
    ("text", lambda: FP("#f1", "#nope"), "Неверный тип селектора - FP('#f1', '#nope')"),
]


@pytest.mark.parametrize("make, message", [row[1:] for row in REFUSED], ids=[row[0] for row in REFUSED])
def test_the_absence_check_refuses_a_frame_pointer_up_front(page, record, make, message):
    started = time.monotonic()
    r = record(NOT(make()), page)
    assert r.message == message
    assert r.status != "PASSED"
    assert time.monotonic() - started < 1.5
    assert in_top_document(page)
