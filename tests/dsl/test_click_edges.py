"""CLICK at the edges of a real page in headless Chromium: an element
covered for good (a cookie banner) or for a while, a hidden one, and a
click that closes the very window it is made in. The gestures made through
the driver's chains (DOUBLE_CLICK, HOVER, MOUSE_MENU) meet a cover and a
dialog as CLICK meets them."""
import re
import subprocess
import textwrap
import time

import pytest

from dsl import CLICK, CLOSE, DOUBLE_CLICK, HOVER, JS, MOUSE_MENU, PRINT, SP
from grammel import FP
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import WebDriverWait

from support.location_site import headless_session
from support.markers import starts_browser
from support.private_install import plain
from support.run_output import summary
from support.webserver import WebServer

# A button under a fixed banner that the page takes away after `gone` ms
# (never when the query gives none); a hidden button beside it. What reaches
# the button, or the banner, names itself in the title.
BANNER = """<html><head><title>Магазин</title></head><body>
<button id="buy" onclick="document.title = 'bought'" ondblclick="document.title = 'doubled'"
        oncontextmenu="document.title = 'menu'; return false"
        onmouseover="document.title = 'hovered'">Купить</button>
<button id="hidden" style="display:none">hidden</button>
<div id="banner" style="position:fixed; left:0; top:0; width:100%; height:100%;
     background:#ddd" onclick="document.title = 'banner'" ondblclick="document.title = 'banner'"
     oncontextmenu="document.title = 'banner'; return false">Мы используем cookies</div>
<script>
var gone = parseInt(new URLSearchParams(location.search).get('gone'));
if (gone >= 0) setTimeout(function () { document.getElementById('banner').remove(); }, gone);
</script>
</body></html>"""

# A window that opens more of its kind and closes itself, from its own
# document or from a frame inside it, at once or a while after the click,
# or closes the window that opened it.
WINDOW = """<html><head><title>Окно</title></head><body>
<a id="open" href="/window" target="_blank">open</a>
<a id="close" href="#" onclick="window.close(); return false">close</a>
<button id="late-close" onclick="setTimeout(() => window.close(), 300)">late close</button>
<button id="popup" onclick="window.open('/window')">popup</button>
<button id="shut-opener" onclick="window.opener.close()">shut opener</button>
<button id="late-popup" onclick="setTimeout(() => window.open('/window?late'), 50)">late popup</button>
<iframe id="frame" srcdoc="<button id='inner-close' onclick='top.close()'>close</button>">
</iframe>
</body></html>"""

# A page that opens a window of its own and closes it from here.
OPENER = """<html><head><title>Главная</title></head><body>
<button id="popup" onclick="w = window.open('/window', 'popup')">popup</button>
<button id="shut" onclick="w.close(); document.title = 'shut'">shut</button>
</body></html>"""


# Buttons the gestures reach though something lies near them: inside a
# fixed overlay of their own, under a cover that lets the pointer through,
# inside a shadow tree, and slotted into one. Each names what reached it.
REACHABLE = """<html><head><title>Открыто</title></head><body style="margin:0">
<div id="overlay" style="position:fixed; left:0; top:0; width:100%; height:100%;
     background:rgba(0,0,0,.3)">
  <button id="inside" style="margin:60px">inside</button></div>
<div style="position:fixed; left:0; top:200px">
  <button id="under">under</button>
  <div style="position:absolute; left:0; top:0; width:300px; height:60px;
       pointer-events:none; background:rgba(255,0,0,.3)"></div></div>
<x-card id="card" style="position:fixed; left:0; top:300px"><button id="slotted">slotted</button>
</x-card>
<script>
customElements.define('x-card', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML =
      '<div id="wrap" style="padding:4px"><slot></slot></div>' +
      '<button id="deep" style="margin-left:4px">deep</button>';
  }
});
['click', 'dblclick', 'contextmenu', 'mouseover'].forEach(function (kind) {
  document.addEventListener(kind, function (e) {
    if (kind == 'contextmenu') e.preventDefault();
    var t = e.composedPath()[0];
    if (t.id && t.tagName == 'BUTTON') document.title = kind + ':' + t.id;
  });
});
</script>
</body></html>"""

# Buttons whose gesture opens a dialog, and one that opens none.
DIALOGS = """<html><head><title>Диалоги</title></head><body>
<button id="on-click" onclick="alert('нажато')">click</button>
<button id="on-double" ondblclick="alert('дважды')">double</button>
<button id="on-menu" oncontextmenu="confirm('меню'); return false">menu</button>
<button id="on-hover" onmouseover="alert('наведено')">hover</button>
<p id="away" style="margin-top:200px">away</p>
<iframe id="frame" srcdoc="<button id='in-frame' ondblclick=&quot;alert('во фрейме')&quot;>in frame</button>">
</iframe>
</body></html>"""


# Elements clicked at an offset: a button with a block beside it, a slider
# thumb on its track, a label before a field, a square turned by 45 degrees;
# and a button whose right part a cover lies over. The page logs the target of every click.
EDGES = """<html><head><title>Края</title></head><body style="margin:0">
<button id="b" style="position:absolute; left:10px; top:10px; width:100px; height:30px">b</button>
<div id="side" style="position:absolute; left:200px; top:10px; width:100px; height:30px">side</div>
<div id="track" style="position:absolute; left:10px; top:100px; width:300px; height:10px;
     background:#ccc"><div id="thumb" style="position:absolute; left:0; top:-5px; width:20px;
     height:20px; background:#333"></div></div>
<label id="label" style="position:absolute; left:10px; top:200px; width:80px">Имя</label>
<input id="next" style="position:absolute; left:100px; top:200px; width:100px">
<button id="half" style="position:absolute; left:10px; top:300px; width:100px; height:30px">half</button>
<div id="cover" style="position:absolute; left:80px; top:300px; width:60px; height:30px;
     background:#ddd"></div>
<div id="rot" style="position:absolute; left:400px; top:100px; width:100px; height:100px;
     background:#c00; transform:rotate(45deg)"></div>
<script>
var log = [];
document.addEventListener('click', function (e) { log.push(e.target.id); });
</script>
</body></html>"""

# A frame under a fixed banner of the outer page: the banner lies over the
# button's centre (at=60) or ends just above it (at=0, down to 75 px, over
# the frame's top border and the button's upper part). The button's centre
# is at (90, 80) in the outer page: the frame's corner at (30, 40), its
# border of 10 px, the button's margin of 20 px and its 60 x 20 px.
FRAMED = """<html><head><title>Рамка</title></head><body style="margin:0">
<iframe id="fr"
 style="position:absolute; left:30px; top:40px; width:300px; height:150px; border:10px solid #000"
 srcdoc="<body style='margin:0'>
<button id='b' style='margin:20px; width:60px; height:20px; padding:0'>b</button>
<script>['click', 'dblclick', 'contextmenu', 'mouseover'].forEach(function (k) {
  document.addEventListener(k, function (e) {
    if (k == 'contextmenu') e.preventDefault(); top.log.push(k + ':' + e.target.id); });
});</script></body>"></iframe>
<div id="banner" style="position:fixed; left:0; width:100%; background:#ddd">banner</div>
<script>
var log = [], at = new URLSearchParams(location.search).get('at');
var banner = document.getElementById('banner');
banner.style.top = at + 'px';
banner.style.height = (at == '0' ? 75 : 40) + 'px';
['click', 'dblclick', 'contextmenu', 'mouseover'].forEach(function (k) {
  document.addEventListener(k, function (e) {
    if (k == 'contextmenu') e.preventDefault(); log.push(k + ':' + e.target.id); });
});
</script>
</body></html>"""

# The same button two frames deep, each frame with a border and a padding
# of its own: its centre lies at (151, 143) in the outer page, where a fixed
# banner lies over it (at=133) or ends just above it (at=150); long=1 makes
# the outer page scroll.
NESTED_INNER = """<html><body style="margin:0"><div style="height:40px"></div>
<button id="b" style="margin-left:30px; width:80px; height:30px; padding:0">b</button>
<script>['click', 'dblclick', 'contextmenu', 'mouseover'].forEach(function (k) {
  document.addEventListener(k, function (e) {
    if (k == 'contextmenu') e.preventDefault(); top.log.push(k + ':' + e.target.id); });
});</script></body></html>"""
NESTED_MIDDLE = """<html><body style="margin:0"><div style="height:25px"></div>
<iframe id="inner" src="/nested-inner" style="margin-left:15px; width:300px; height:150px;
 border:7px solid #00f; padding:11px 5px 3px 13px"></iframe></body></html>"""
NESTED = """<html><head><title>Рамки</title></head><body style="margin:0">
<div style="height:30px"></div>
<iframe id="mid" src="/nested-middle"
 style="margin-left:20px; width:450px; height:300px; border:9px solid #000; padding:6px 4px 2px 17px"></iframe>
<div id="long"></div>
<div id="banner" style="position:fixed; left:0; width:100%; height:20px; background:#ddd">banner</div>
<script>
var log = [], query = new URLSearchParams(location.search);
document.getElementById('banner').style.top = query.get('at') + 'px';
if (query.get('long')) document.getElementById('long').style.height = '2000px';
['click', 'dblclick', 'contextmenu', 'mouseover'].forEach(function (k) {
  document.addEventListener(k, function (e) {
    if (k == 'contextmenu') e.preventDefault(); log.push(k + ':' + e.target.id); });
});
</script>
</body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": OPENER, "/banner": BANNER, "/window": WINDOW,
                        "/reachable": REACHABLE, "/dialogs": DIALOGS, "/edges": EDGES,
                        "/framed": FRAMED, "/nested": NESTED, "/nested-middle": NESTED_MIDDLE,
                        "/nested-inner": NESTED_INNER})
    yield server
    server.stop()


def title(page):
    return page._driver.execute_script("return document.title")


def unprefixed(text):
    # The driver's client puts "Message: " before every text of its errors;
    # the record's own cleaning takes it away.
    return re.sub(r"^Message: ", "", text)


def mouse_away(page, selector):
    """The mouse onto another element first: a hover is told by the
    mouse entering its target, which a mouse left there would not."""
    element = page._driver.find_element("css selector", selector)
    ActionChains(page._driver, duration=0).move_to_element(element).perform()


# ---- an element covered or hidden ----

def click_beside_the_centre(selector, timeout):
    return CLICK(selector, offset_x=2, offset_y=1, timeout=timeout)


# Each command on the button, and the title the button gets from it.
COMMANDS = [
    (CLICK, "bought"),
    (click_beside_the_centre, "bought"),
    (DOUBLE_CLICK, "doubled"),
    (HOVER, "hovered"),
    (MOUSE_MENU, "menu"),
]
COMMAND_IDS = ["click", "click-at-offset", "double-click", "hover", "menu"]


# How each command refuses the button under the banner: a click in the
# driver's words, the gestures that click nothing naming themselves and the
# cover, never a click.
BUY = r'<button id="buy" [^>]*>\.\.\.</button>'
BANNER_DIV = r'<div id="banner" [^>]*>\.\.\.</div>'
# (The driver's own line ends where the banner's style breaks a line.)
CLICK_REFUSAL = (r"element click intercepted: Element %s is not clickable at point \(\d+, \d+\)\. "
                 r"Other element would receive the click: <div id=\"banner\"" % BUY)
REFUSALS = {
    CLICK: CLICK_REFUSAL,
    click_beside_the_centre: CLICK_REFUSAL,
    DOUBLE_CLICK: CLICK_REFUSAL,
    HOVER: (r"Наведение мыши на элемент %s невозможно: точку \(\d+, \d+\) закрывает "
            r"другой элемент %s$" % (BUY, BANNER_DIV)),
    MOUSE_MENU: (r"Контекстное меню элемента %s не открыть: точку \(\d+, \d+\) закрывает "
                 r"другой элемент %s$" % (BUY, BANNER_DIV)),
}


@pytest.mark.parametrize("command, _", COMMANDS, ids=COMMAND_IDS)
@pytest.mark.parametrize("wait", [1, 3])
def test_a_button_under_a_banner_for_good_times_out_within_its_wait(page, record, wait,
                                                                    command, _):
    page.get_url("/banner")
    started = time.monotonic()
    r = record(command("#buy", timeout=wait), page)
    spent = time.monotonic() - started
    assert r.status == "TIMEOUT", (r.status, r.message)
    # The wait ridden out, and at most one refused try (the driver's own
    # second) past it.
    assert wait <= spent < wait + 1.9, spent
    message = unprefixed(r.message)
    assert "\n" not in message, message
    assert re.match(REFUSALS[command], message), message
    assert "Stacktrace" not in message, message
    assert title(page) == "Магазин"


@pytest.mark.parametrize("command, reached", COMMANDS, ids=COMMAND_IDS)
@pytest.mark.parametrize("gone, wait", [
    (300, 2),    # a moment: the driver's own wait rides it out
    (1600, 3),   # past the first refused try, within the wait
], ids=["moment", "within-the-wait"])
def test_a_banner_that_goes_away_within_the_wait(page, record, gone, wait, command, reached):
    page.get_url("/banner?gone=%d" % gone)
    r = record(command("#buy", timeout=wait), page)
    assert r.status == "PASSED", r.message
    # Told as the command ends: the button got it, never the banner.
    assert title(page) == reached


# What lies near these buttons is no cover: each command reaches them at once.
@pytest.mark.parametrize("command", [CLICK, DOUBLE_CLICK, HOVER, MOUSE_MENU],
                         ids=["click", "double-click", "hover", "menu"])
@pytest.mark.parametrize("target, name", [
    ("#inside", "inside"),
    ("#under", "under"),
    ("#slotted", "slotted"),
    (SP("css::x-card", "css::#deep"), "deep"),
], ids=["overlay-parent", "pointer-through-cover", "slotted", "shadow-tree"])
def test_an_element_near_an_overlay_that_covers_nothing_is_reached(page, record, command,
                                                                   target, name):
    page.get_url("/reachable")
    mouse_away(page, "body")
    started = time.monotonic()
    r = record(command(target, timeout=3), page)
    assert r.status == "PASSED", r.message
    assert time.monotonic() - started < 2
    kind = {CLICK: "click", DOUBLE_CLICK: "dblclick", HOVER: "mouseover",
            MOUSE_MENU: "contextmenu"}[command]
    assert title(page) == "%s:%s" % (kind, name)


# ---- a click at an offset, a cover over a frame ----

def plain_click_at(page, selector, dx, dy):
    """What a user's click at that point reaches: the client's own chain."""
    element = page._driver.find_element("css selector", selector)
    ActionChains(page._driver, duration=0).move_to_element_with_offset(element, dx, dy) \
        .click().perform()
    return page._driver.execute_script("return log")


# A point the offsets move past the element's edge is clicked whatever lies
# there, as the user's click there is; inside the element's box a cover is
# still refused.
@pytest.mark.parametrize("selector, dx, dy, reached", [
    ("#b", 190, 0, "side"),
    ("#thumb", 150, 0, "track"),
    ("#label", 110, 0, "next"),
    ("#b", 0, 60, ""),   # below it, on the page's body
    ("#rot", -65, -65, ""),   # in the corner of its turned box, off the square
], ids=["beside", "slider-track", "label-to-field", "below", "turned"])
def test_an_offset_past_the_elements_edge_clicks_what_is_there(page, record, selector, dx, dy,
                                                                reached):
    page.get_url("/edges")
    user = plain_click_at(page, selector, dx, dy)
    page.get_url("/edges")
    r = record(CLICK(selector, offset_x=dx, offset_y=dy, timeout=2), page)
    assert r.status == "PASSED", r.message
    clicked = page._driver.execute_script("return log")
    assert clicked == user and clicked[:1] == [reached], (clicked, user)


def test_an_offset_inside_the_element_under_a_cover_is_refused(page, record):
    page.get_url("/edges")
    r = record(CLICK("#half", offset_x=40, timeout=1), page)
    assert r.status == "TIMEOUT", (r.status, r.message)
    assert 'Other element would receive the click: <div id="cover"' in r.message, r.message
    assert page._driver.execute_script("return log") == []


FRAME_REFUSALS = {
    DOUBLE_CLICK: (r'element click intercepted: Element <iframe id="fr" .*></iframe> is not '
                   r'clickable at point \(90, 80\)\. Other element would receive the click: '
                   r'<div id="banner" [^>]*>\.\.\.</div>'),
    HOVER: (r'Наведение мыши на элемент <iframe id="fr" .*></iframe> невозможно: '
            r'точку \(90, 80\) закрывает другой элемент <div id="banner" [^>]*>\.\.\.</div>'),
    MOUSE_MENU: (r'Контекстное меню элемента <iframe id="fr" .*></iframe> не открыть: '
                 r'точку \(90, 80\) закрывает другой элемент <div id="banner" [^>]*>\.\.\.</div>'),
}
FRAME_COMMANDS = [CLICK, DOUBLE_CLICK, HOVER, MOUSE_MENU]
FRAME_IDS = ["click", "double-click", "hover", "menu"]
EVENT = {CLICK: "click", DOUBLE_CLICK: "dblclick", HOVER: "mouseover", MOUSE_MENU: "contextmenu"}


# A banner of the outer page over the frame's button: every gesture through
# the frame pointer is refused as the click is, and none reaches the banner.
@pytest.mark.parametrize("command", FRAME_COMMANDS, ids=FRAME_IDS)
def test_a_cover_in_the_outer_page_over_a_frame_refuses_the_gesture(page, record, command):
    page.get_url("/framed?at=60")
    r = record(command(FP("#fr", "#b"), timeout=1), page)
    assert r.status == "TIMEOUT", (r.status, r.message)
    message = unprefixed(r.message)
    if command is CLICK:
        # The driver's own line, cut where the frame's text breaks a line.
        assert message.startswith('element click intercepted: Element <iframe id="fr"'), message
    else:
        assert re.fullmatch(FRAME_REFUSALS[command], message), message
    log = page._driver.execute_script("return log")
    # The scroll between tries moves the mouse (its over is no gesture).
    assert [e for e in log if not e.startswith("mouseover:")] == [], log
    assert not [e for e in log if e.endswith(":b")], log
    assert page._driver.execute_script("return window === window.top")


# The banner ends above the button's centre, over the frame's border: what
# the user's gesture reaches there is the button.
@pytest.mark.parametrize("command", FRAME_COMMANDS, ids=FRAME_IDS)
def test_a_cover_beside_the_point_in_the_outer_page_leaves_the_gesture(page, record, command):
    page.get_url("/framed?at=0")
    mouse_away(page, "#banner")
    r = record(command(FP("#fr", "#b"), timeout=2), page)
    assert r.status == "PASSED", r.message
    log = page._driver.execute_script("return log")
    assert "%s:b" % EVENT[command] in log, log
    assert not [e for e in log if e.endswith(":banner") and not e.startswith("mouseover:")], log


# Two frames deep, the banner of the outermost page is seen through both
# frames' borders and paddings; where it ends above the point, the gesture
# reaches the button.
@pytest.mark.parametrize("command", FRAME_COMMANDS, ids=FRAME_IDS)
@pytest.mark.parametrize("at, refused", [(133, True), (150, False)], ids=["over", "beside"])
def test_a_cover_two_frames_out_is_seen_through_both(page, record, command, at, refused):
    page.get_url("/nested?at=%d" % at)
    mouse_away(page, "#banner")
    r = record(command(FP("#mid", "#inner", "#b"), timeout=1), page)
    log = page._driver.execute_script("return log")
    if refused:
        assert r.status == "TIMEOUT", (r.status, r.message, log)
        # (The driver's own line for the click, cut where it breaks a line.)
        pattern = r'<iframe id="mid" .*' if command is CLICK else \
            r'<iframe id="mid" .*\(151, 143\).*<div id="banner"'
        assert re.search(pattern, r.message), r.message
        assert not [e for e in log if e.endswith(":b") or
                    (e.endswith(":banner") and not e.startswith("mouseover:"))], log
    else:
        assert r.status == "PASSED", r.message
        assert "%s:b" % EVENT[command] in log, log


# The scroll between tries moves the frames up under the banner, or the
# point out of the outer window: the gesture then reaches the button or
# is refused, never lands on the outer page.
@pytest.mark.parametrize("command", FRAME_COMMANDS, ids=FRAME_IDS)
def test_a_gesture_two_frames_deep_in_a_scrolled_page_lands_on_its_element(page, record, command):
    page.get_url("/nested?at=133&long=1")
    mouse_away(page, "#banner")
    r = record(command(FP("#mid", "#inner", "#b"), timeout=2), page)
    log = page._driver.execute_script("return log")
    assert r.status in ("PASSED", "TIMEOUT"), (r.status, r.message)
    assert [e for e in log if not e.startswith("mouseover:") and not e.endswith(":b")] == [], log
    if r.status == "PASSED":
        assert "%s:b" % EVENT[command] in log, log


# A dialog the command opens fails that command, named as CLICK names it;
# the driver has let it go, so the next command finds the page.
@pytest.mark.parametrize("command, selector, text", [
    (CLICK, "#on-click", "нажато"),
    (DOUBLE_CLICK, "#on-double", "дважды"),
    (MOUSE_MENU, "#on-menu", "меню"),
    (HOVER, "#on-hover", "наведено"),
    (DOUBLE_CLICK, FP("#frame", "#in-frame"), "во фрейме"),
], ids=["click", "double-click", "menu", "hover", "double-click-in-frame"])
def test_a_dialog_a_command_opens_fails_that_command(page, record, command, selector, text):
    page.get_url("/dialogs")
    mouse_away(page, "#away")
    try:
        r = record(command(selector), page)
    finally:
        leftover = None
        try:
            alert = page._driver.switch_to.alert
            leftover = alert.text
            alert.dismiss()
        except NoAlertPresentException:
            pass
    assert leftover is None, leftover
    assert r.status == "FATAL", (r.status, r.message)
    assert r.message == ("Невозможно получить URL страницы!: "
                         "на странице открыт диалог с текстом '%s'" % text)
    after = record(PRINT(JS("return document.title")), page)
    assert after.status == "PASSED", after.message
    assert title(page) == "Диалоги"
    assert page._driver.execute_script("return window === window.top")


def test_a_hidden_button_times_out_within_its_wait(page, record):
    page.get_url("/banner")
    started = time.monotonic()
    r = record(CLICK("#hidden", timeout=1), page)
    spent = time.monotonic() - started
    assert r.status == "TIMEOUT" and spent < 2.5, (r.status, spent)
    assert unprefixed(r.message) == ("Элемент с селектором '#hidden' найден, "
                                     "но с ним нельзя взаимодействовать")


# ---- a click that closes its own window ----

def open_two(page, record):
    """The main window, the window it opened and the one that one opened,
    the last current: the handles in their order of use."""
    page.get_url("/window")
    main = page._driver.current_window_handle
    first = CLICK("#open")
    assert record(first, page).status == "PASSED" and first.message() == ["Новое окно"]
    middle = page._driver.current_window_handle
    second = CLICK("#open")
    assert record(second, page).status == "PASSED" and second.message() == ["Новое окно"]
    return main, middle, page._driver.current_window_handle


# The click leaves the session where CLOSE() does: in the window used last
# before the closed one (neither the main window nor the driver's first).
@pytest.mark.parametrize("command, message", [
    (CLOSE, []),
    (lambda: CLICK("#close"), ["Окно закрыто"]),
    (lambda: CLICK(FP("#frame", "#inner-close")), ["Окно закрыто"]),
], ids=["close", "click", "click-in-frame"])
def test_a_click_that_closes_its_window_leaves_the_session_where_close_does(
        page, record, command, message):
    main, middle, last = open_two(page, record)
    made = command()
    r = record(made, page)
    assert r.status == "PASSED", r.message
    assert made.message() == message
    driver = page._driver
    assert last not in driver.window_handles
    assert driver.current_window_handle == middle
    assert page._handles == [main, middle]
    # The session goes on in that window's top document.
    assert driver.execute_script("return window === window.top")
    assert record(CLICK("#open"), page).status == "PASSED"


# The window between them was closed from the last one before: the session
# goes back past it, to the main window.
@pytest.mark.parametrize("command, message", [
    (CLOSE, []),
    (lambda: CLICK("#close"), ["Окно закрыто"]),
], ids=["close", "click"])
def test_a_window_closed_from_another_is_never_gone_back_to(page, record, command, message):
    page.get_url("/window")
    main = page._driver.current_window_handle
    for name in ("#popup", "#popup", "#shut-opener"):
        r = record(CLICK(name), page)
        assert r.status == "PASSED", r.message
    assert len(page._driver.window_handles) == 2
    made = command()
    r = record(made, page)
    assert r.status == "PASSED", r.message
    assert made.message() == message
    assert page._driver.current_window_handle == main and page._handles == [main]
    assert title(page) == "Окно"


def closed(driver, handle):
    """Waits for the page to close the window of `handle`."""
    WebDriverWait(driver, 5, 0.02).until(lambda d: handle not in d.window_handles)


# The page closes its window a while after the click, once the click has
# passed: the next action meets the closed window and goes on where CLOSE()
# would have left the session, its rows starting with the closing.
@pytest.mark.parametrize("command, rows", [
    (lambda: CLICK("#open"), ["Окно закрыто", "Новое окно"]),
    (lambda: PRINT(JS("return document.title")), ["Окно закрыто", "Окно"]),
], ids=["click", "print"])
def test_a_window_its_page_closes_after_the_click_is_left_by_the_next_action(
        page, record, command, rows):
    main, middle, last = open_two(page, record)
    late = CLICK("#late-close")
    r = record(late, page)
    assert r.status == "PASSED" and late.message() == [""], r.message
    driver = page._driver
    closed(driver, last)
    r = record(command(), page)
    assert r.status == "PASSED", r.message
    assert r.message.split("\n") == rows
    assert middle in page._handles and last not in page._handles
    # Once: the action after it has no such row.
    r = record(PRINT(JS("return 1")), page)
    assert r.status == "PASSED" and r.message == "1", r.message


@pytest.fixture
@starts_browser
def lone(chromium_extension, site, config):
    """A session of its own, in a window opened by script after the first
    one was closed: the only window, which its page may close."""
    config(BASE_URL=site.base_url)
    with headless_session() as browser:
        browser.get_url("/window")
        browser.click("#open")
        browser.close_window(0)
        assert len(browser._handles) == 1 and browser._driver.window_handles == browser._handles
        yield browser


NO_WINDOW_LEFT = "Нельзя закрыть последнее окно или вкладку"


# The page closes the session's last window: nothing is left to go on in,
# and the action that meets it fails as CLOSE() of the last window is
# refused, never with an index error of the emptied list; so do the actions
# after it.
@pytest.mark.parametrize("command, status, message", [
    (lambda: CLICK("#close"), "ERROR", NO_WINDOW_LEFT),
    (lambda: CLICK(FP("#frame", "#inner-close")), "ERROR", NO_WINDOW_LEFT),
    (lambda: CLICK("#late-close"), "PASSED", ""),
], ids=["click", "click-in-frame", "late-click"])
def test_a_click_that_closes_the_last_window_fails_as_close_of_it_is_refused(
        lone, record, command, status, message):
    only = lone._handles[0]
    r = record(command(), lone)
    assert (r.status, r.message) == (status, message)
    closed(lone._driver, only)
    for then in (CLICK("#open"), PRINT(JS("return 1"))):
        r = record(then, lone)
        assert (r.status, r.message) == ("ERROR", NO_WINDOW_LEFT)


# The session lists no other window, but the page opened one it never met:
# the session goes on there.
def test_a_click_that_closes_the_last_listed_window_goes_to_one_the_driver_has(lone, record):
    only = lone._handles[0]
    lone._driver.find_element("id", "popup").click()
    other = WebDriverWait(lone._driver, 5).until(
        lambda d: [h for h in d.window_handles if h != only])[0]
    assert lone._handles == [only]
    made = CLICK("#close")
    r = record(made, lone)
    assert r.status == "PASSED" and made.message() == ["Окно закрыто"], r.message
    assert lone._handles == [other] and lone._driver.current_window_handle == other


# The page opens its window a moment after the click, which so opened none:
# the session lists only the main window, and CLOSE() of it goes on in the
# window the page opened, as a click that closes its own window does.
def test_close_after_a_click_whose_page_opens_a_window_later_goes_on_there(page, record):
    page.get_url("/window")
    main = page._driver.current_window_handle
    click = CLICK("#late-popup")
    assert record(click, page).status == "PASSED" and click.message() == [""]
    late = WebDriverWait(page._driver, 5).until(
        lambda d: [h for h in d.window_handles if h != main])[0]
    assert page._handles == [main]
    close = CLOSE()
    r = record(close, page)
    assert (r.status, close.warning_data()) == ("PASSED", []), r.message
    assert page._handles == [late] and page._driver.current_window_handle == late
    r = record(PRINT(JS("return location.search")), page)
    assert (r.status, r.message) == ("PASSED", "?late")


def test_a_click_that_closes_another_window_stays(page, record, site):
    page.get_url("/")
    main = page._driver.current_window_handle
    page._driver.find_element("id", "popup").click()
    assert len(page._driver.window_handles) == 2
    command = CLICK("#shut")
    assert record(command, page).status == "PASSED"
    assert command.message() == [""]
    assert page._driver.current_window_handle == main and title(page) == "shut"


# ---- through the launcher ----

SUITE = '''
from dsl import *
from grammel import FP

TEST["offset past the edge"](
    URL("/edges"),
    CLICK("#b", offset_x=190, timeout=2),
    PRINT(JS("return 'clicked ' + log.join(',')")),
)

TEST["banner over a frame"](
    URL("/framed?at=60"),
    DOUBLE_CLICK(FP("#fr", "#b"), timeout=1),
)

TEST["cookie banner"](
    URL("/banner"),
    CLICK("#buy", timeout=1),
)

TEST["cookie banner over a hover"](
    URL("/banner"),
    HOVER("#buy", timeout=1),
)

TEST["window closing itself"](
    URL("/window?main"),
    CLICK("#open"),
    CLICK("#close"),
    PRINT(JS("return location.search")),
)

TEST["window closing itself later"](
    URL("/window?main"),
    CLICK("#open"),
    CLICK("#late-close"),
    PAUSE(1),
    PRINT(JS("return location.search")),
)

TEST["last window closing itself"](
    URL("/window?main"),
    CLICK("#open"),
    CLOSE(0),
    CLICK("#close"),
)

TEST["window the page opens later"](
    URL("/window?main"),
    CLICK("#late-popup"),
    PAUSE(1),
    CLOSE(),
    PRINT(PAGE_TITLE),
    PRINT(JS("return 'in ' + location.search")),
)
'''


def test_a_banner_and_a_closing_window_through_the_launcher(tessaly_home, site, tmp_path,
                                                            no_leftover_browsers):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "test_click_edges.py").write_text(textwrap.dedent(SUITE), encoding="utf-8")
    started = time.monotonic()
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(folder), "--headless", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5"],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    statuses = {name: status for name, status, _ in summary(out)[2]}
    assert statuses == {"Offset past the edge (Chrome)": "PASSED",
                        "Banner over a frame (Chrome)": "TIMEOUT",
                        "Cookie banner (Chrome)": "TIMEOUT",
                        "Cookie banner over a hover (Chrome)": "TIMEOUT",
                        "Window closing itself (Chrome)": "PASSED",
                        "Window closing itself later (Chrome)": "PASSED",
                        "Last window closing itself (Chrome)": "ERROR",
                        "Window the page opens later (Chrome)": "PASSED"}, out
    # Each time-out names the banner in one line, with nothing of the
    # driver's stack or session under it.
    lines = re.findall(r"^ ⌛ (?:Message: )?(element click intercepted: .*)$", out, re.M)
    assert len(lines) == 2, out
    for line in lines:
        assert 'Other element would receive the click: <div id="banner"' in line, out
    # The double click's cover lies over the frame, in the outer page.
    assert len([line for line in lines if line.startswith(
        'element click intercepted: Element <iframe id="fr"')]) == 1, out
    # The offset moved the click past the button's edge, onto its neighbour.
    assert re.search(r"^ clicked side$", out, re.M), out
    # The hover clicks nothing: it names itself and the cover.
    hover = re.findall(r"^ ⌛ (Наведение мыши на элемент <button id=\"buy\" .*)$", out, re.M)
    assert len(hover) == 1, out
    assert re.search(r'невозможно: точку \(\d+, \d+\) закрывает другой элемент <div id="banner"',
                     hover[0]), out
    assert "Stacktrace" not in out and "Session info" not in out and "Traceback" not in out, out
    # The closing click's row, then the page of the main window; where the
    # page closed its window later, the first row of the action after it.
    assert re.search(r"^ Новое окно\n Окно закрыто\n \?main$", out, re.M), out
    assert re.search(r"^ Новое окно\n Окно закрыто\n\?main$", out, re.M), out
    # The last window closed: the refusal of CLOSE() of it, in its own words.
    assert re.search(r"^ ✗ Нельзя закрыть последнее окно или вкладку$", out, re.M), out
    assert "Неверный индекс окна" not in out and "no such window" not in out, out
    # CLOSE() of the main window left the session in the one the page opened.
    assert re.search(r"^ Окно\n in \?late$", out, re.M), out
    assert "WARNING" not in out, out
    assert time.monotonic() - started < 60
