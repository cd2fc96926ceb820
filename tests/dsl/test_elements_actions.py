"""The element action commands run as the engine runs them (through its
action record) in a real headless Chromium session on the local form page:
what the page saw, what the command kept, and its failures."""
import pytest

import errors
from dsl import (ALL, ASSERT, CLEAR, CLICK, COUNT, DATA, DATA_ATTR, DND, DOUBLE_CLICK, FRAME, HOVER, KEY,
                 MOUSE_MENU, NOT, ONE, SCREENSHOT, SCROLL, UPLOAD, WIDTH)
from dsl import OFFSET_DND
from grammel import FP
from support.form_site import chosen, events, in_top_document, names, page, site, value_of  # noqa: F401
from support.location_site import session, settings  # noqa: F401
from support.config_items import tests_path  # noqa: F401


def script(page, text, *args):
    return page._driver.execute_script(text, *args)


def scroll_y(page):
    return script(page, "return window.scrollY")


# ---- mouse ----

def test_click_keeps_what_each_click_caused(page, site, record):
    command = CLICK("#b1", "#go", "#other")
    r = record(command, page)
    assert r.status == "PASSED" and r.action_name == "CLICK('#b1','#go','#other')"
    # The third selector is looked for on the page the second click loaded.
    assert command.message() == ["", "Переход на новый URL " + site.url("/other"), ""]
    assert command.message() is command._message
    assert command._selector == ["#b1", "#go", "#other"]
    assert repr(command) == "CLICK('#b1','#go','#other')"


def test_click_on_every_match_stops_at_the_new_window(page, site, record):
    command = CLICK(".many", multi_selector=True)
    assert record(command, page).status == "PASSED"
    assert command.message() == ["Новое окно"] and page.url == site.url("/other")
    page._driver.switch_to.window(page._handles[0])
    assert names(page, "click:") == ["click:m1", "click:m2"]


def test_click_at_an_offset_and_of_a_file_input(page, record):
    command = CLICK("#spot", offset_y=5)
    assert repr(command) == "CLICK('#spot', offset_x=0, offset_y=5)"
    assert record(command, page).status == "PASSED"
    assert command.debug_data() == [("Селектор", ["#spot"]), ("Мультиселектор", False),
                                    ("Смещение", "(0, 5)")]
    assert names(page, "click:") == ["click:spot"]
    skipped = CLICK("#upload-shown")
    assert record(skipped, page).status == "PASSED" and skipped.message() == [""]
    assert "file input clicked" not in events(page)


def test_offsets_resolved_at_the_first_call(page, record, model):
    scope = model.SCOPE("click offsets")
    scope.dx = 3
    command = CLICK("#spot", offset_x="scope::click offsets/dx")
    assert repr(command) == "CLICK('#spot', offset_x=('scope::click offsets/dx'), offset_y=0)"
    assert record(command, page).status == "PASSED"
    assert command._offset_x == 3 and repr(command) == "CLICK('#spot', offset_x=3, offset_y=0)"
    scope.dx = 40
    assert record(command, page).status == "PASSED" and command._offset_x == 3


def test_click_of_a_missing_element_keeps_the_last_messages(page, record, settings):
    settings.WAIT_TIMEOUT = 0.5
    command = CLICK("#b1")
    record(command, page)
    command._selector = ["#b1", "#nowhere", "#p1"]
    r = record(command, page)
    assert r.status == "TIMEOUT" and "#nowhere" in r.message
    assert command.message() == [""]
    # The selector after the missing one was not clicked.
    assert names(page, "click:") == ["click:b1", "click:b1"]


def test_a_click_on_an_element_shown_late_waits_its_own_wait(page, record, settings):
    # The configured wait is far shorter than the time the element takes to
    # show; the retries bring it into view within the action's own wait.
    settings.WAIT_TIMEOUT = 0.3
    script(page, "setTimeout(function () {"
                 " document.getElementById('hidden-btn').style.display = ''; }, 1500)")
    r = record(CLICK("#hidden-btn", timeout=15), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert names(page, "click:") == ["click:hidden-btn"]


def test_double_click_under_its_condition(page, record):
    assert record(DOUBLE_CLICK("#dbl", "#menu"), page).status == "PASSED"
    assert names(page, "dblclick:") == ["dblclick:dbl", "dblclick:menu"]
    for condition in (False, 0, ""):
        assert record(DOUBLE_CLICK("#dbl", expression=condition), page).status == "PASSED"
    assert names(page, "dblclick:") == ["dblclick:dbl", "dblclick:menu"]
    # An expression is decided at the first call and kept.
    guarded = DOUBLE_CLICK("#dbl", expression=COUNT(".many") == 3)
    assert record(guarded, page).status == "PASSED" and guarded._expression is True
    assert guarded.debug_data() == [("Селектор", ["#dbl"]), ("Предикат", True)]
    script(page, "document.querySelector('.many').remove()")
    assert record(guarded, page).status == "PASSED"
    assert names(page, "dblclick:")[2:] == ["dblclick:dbl", "dblclick:dbl"]


def test_context_menu_and_hover(page, record):
    menu = MOUSE_MENU("#menu")
    assert record(menu, page).status == "PASSED" and repr(menu) == "MOUSE_MENU('#menu')"
    hover = HOVER("#spot", timeout=2)
    r = record(hover, page)
    assert r.status == "PASSED" and r.timeout == 2.0 and hover.debug_data() == [("Селектор", "#spot")]
    assert names(page, "contextmenu:") == ["contextmenu:menu"] and names(page, "over:") == ["over:spot"]


@pytest.mark.parametrize("command, target, line", [
    (HOVER, "#f2-spot", "over:f2-spot@40,15"),
    (MOUSE_MENU, "#f2-btn", "contextmenu:f2-btn"),
    (DOUBLE_CLICK, "#f2-btn", "dblclick:f2-btn"),
], ids=["hover", "menu", "double click"])
def test_mouse_gestures_reach_their_target_inside_frames(page, record, command, target, line):
    # The command scrolls the path when it binds the pointer, then walks it.
    assert record(command(FP("#frame1", "#frame2", target)), page).status == "PASSED"
    kind = line.split(":")[0] + ":"
    assert [entry for entry in events(page) if entry.startswith(kind)] == [line]
    assert in_top_document(page)


# ---- value input ----

def test_data_types_chooses_and_presses(page, record):
    typed = DATA("#name", "Anna", press="ENTER")
    assert record(typed, page).status == "PASSED" and value_of(page, "name") == "Anna"
    assert "key:name:Enter" in events(page) and len(typed) == 8
    assert repr(typed) == "DATA('#name', 'Anna', key='ENTER')"
    assert typed.get_data() is None
    assert record(DATA("#single", "Gamma"), page).status == "PASSED" and chosen(page, "single") == "c"
    assert record(DATA("#numbers", 1), page).status == "PASSED" and chosen(page, "numbers") == "3"
    assert record(DATA("#multi", ["b", "c"]), page).status == "PASSED"
    assert chosen(page, "multi") == "b|c|c"
    kept = DATA("#area", " more", clear=False, delay=0.01)
    assert record(kept, page).status == "PASSED" and value_of(page, "area") == "area text more"
    assert repr(kept) == "DATA('#area', ' more', delay=0.01)"


def test_data_chooses_in_a_select_inside_frames(page, record):
    command = DATA(FP("#frame1", "#frame2", "#f2-select"), "B", press="F2")
    assert record(command, page).status == "PASSED" and in_top_document(page)
    assert "change:f2-select:b" in events(page) and "key:f2-select:F2" in events(page)


def test_data_of_a_list_of_selectors_types_into_each(page, record, model):
    scope = model.SCOPE("typed")
    scope.text = "ab"
    command = DATA(["#t1", "#empty"], "scope::typed/text")
    r = record(command, page)
    assert r.status == "PASSED" and value_of(page, "t1") == value_of(page, "empty") == "ab"
    assert command.debug_data() == [("Селектор", ["#t1", "#empty"]), ("Данные", "ab"),
                                    ("Очищать данные", True), ("Мультиселектор", False),
                                    ("Задержка", 0.0)]
    assert record(DATA("", "x"), page).status == "PASSED"


def test_data_errors_are_the_sessions(page, record):
    r = record(DATA("#single", "Omega"), page)
    assert r.status in ("FAILED", "ERROR")
    assert "Не найден элемент select со значением или текстом Omega" in r.message


def test_data_attr_key_and_clear(page, record):
    attr = DATA_ATTR("#target-attr", "data-x", 7)
    assert record(attr, page).status == "PASSED" and attr.debug_data() == []
    assert script(page, "return document.getElementById('target-attr').dataset.x") == "7"
    assert repr(attr) == "DATA_ATTR('#target-attr', 'data-x', 7)"
    key = KEY("#empty", ("SHIFT", "a"))
    assert record(key, page).status == "PASSED" and "key:empty:shift+A" in events(page)
    assert key.debug_data() == [("Селектор", "#empty"), ("Клавиша", ["SHIFT", "a"]),
                                ("Мультиселектор", False)]
    assert record(KEY(".twin", "z", multi_selector=True), page).status == "PASSED"
    assert value_of(page, "t1") == value_of(page, "t2") == "z"
    cleared = CLEAR("#name", "#area", "#check-on")
    assert record(cleared, page).status == "PASSED" and repr(cleared) == "CLEAR('#name','#area','#check-on')"
    assert value_of(page, "name") == value_of(page, "area") == ""
    assert script(page, "return document.getElementById('check-on').checked") is False
    assert record(CLEAR(".twin", multi_selector=True), page).status == "PASSED"
    assert value_of(page, "t1") == value_of(page, "t2") == ""
    assert record(CLEAR(), page).status == "PASSED"


# ---- drag, drop and upload ----

def test_drag_onto_an_element_and_by_a_distance(page, record):
    command = DND("#src", "#dst")
    assert record(command, page).status == "PASSED"
    assert [e for e in events(page) if e.startswith("drop:")][0].startswith("drop:src->dst")
    assert command.debug_data() == [("Селектор 1", "#src"), ("Селектор 2", "#dst")]


def test_drag_by_a_distance(page, record):
    moved = OFFSET_DND("#src", 30, 10)
    assert record(moved, page).status == "PASSED" and repr(moved) == "OFFSET_DND('#src', 30, 10)"
    assert moved.debug_data() == [] and len(moved) == 2
    assert record(OFFSET_DND("#src", 0, 0), page).status == "PASSED"
    assert [e for e in events(page) if e.startswith("drop:")] == ["drop:src->src by 30,10"]


def test_drag_between_a_frame_and_the_page_is_refused(page, record):
    r = record(DND(FP("#frame1", "#frame2", "#f2-src"), "#dst"), page)
    assert r.status == "ERROR" and "Перемещение элемента в фрейм невозможно" in r.message


def test_upload_to_one_and_several_inputs(page, record, tests_path, tmp_path):
    tests_path(tmp_path)
    (tmp_path / "data").mkdir()
    (tmp_path / "data" / "a.txt").write_text("payload")
    command = UPLOAD(("#file", "#file-hidden"), "data/a.txt")
    r = record(command, page)
    assert r.status == "PASSED" and repr(command) == "UPLOAD(['#file', '#file-hidden'], 'data/a.txt')"
    for input_id in ("file", "file-hidden"):
        assert value_of(page, input_id).endswith("a.txt")
    assert command.debug_data() == [("Селектор", ["#file", "#file-hidden"]), ("Путь к файлу", "data/a.txt")]
    assert record(UPLOAD([], "data/a.txt"), page).status == "PASSED"


def test_upload_errors(page, record, tests_path, tmp_path):
    tests_path(tmp_path)
    missing = record(UPLOAD("#file", "nowhere.txt"), page)
    assert missing.status == "FAILED" and missing.message == "Файл %s не найден" % (tmp_path / "nowhere.txt")
    (tmp_path / "a.txt").write_text("x")
    wrong = record(UPLOAD(["#name", "#file"], "a.txt"), page)
    assert "Селектор должен указывать на input-элемент с типом file" in wrong.message
    # The input after the refused one is not touched.
    assert value_of(page, "file") == ""


# ---- scrolling ----

def test_scroll_by_distances_and_to_elements(page, record):
    assert record(SCROLL(500), page).status == "PASSED" and scroll_y(page) == 500
    assert record(SCROLL(-300), page).status == "PASSED" and scroll_y(page) == 200
    pair = SCROLL((0, 300))
    assert record(pair, page).status == "PASSED" and scroll_y(page) == 500
    assert repr(pair) == "SCROLL([0, 300])" and pair.debug_data() == [("Селектор", [0, 300])]
    assert record(SCROLL(["0", " -100 "]), page).status == "PASSED" and scroll_y(page) == 400
    assert record(SCROLL("#far"), page).status == "PASSED"
    assert script(page, "var r = document.getElementById('far').getBoundingClientRect();"
                        "return r.top >= 0 && r.bottom <= window.innerHeight")
    assert record(SCROLL(FP("#frame1", "#frame2", "#f2-btn"), timeout=3), page).status == "PASSED"


HIDE_SPOT = ("document.getElementById('frame1').contentDocument.getElementById('frame2')"
             ".contentDocument.getElementById('f2-spot').style.display = 'none'")


@pytest.mark.parametrize("commands", [
    [SCROLL(FP("#frame1", "#frame2", "#f2-spot"), timeout=0.5)],
    [FRAME("#frame1", "#frame2"), SCROLL("#f2-spot", timeout=0.5)],
], ids=["behind a pointer", "inside the frames"])
def test_scroll_to_a_hidden_element_inside_frames_times_out(page, record, commands):
    script(page, HIDE_SPOT)
    for command in commands[:-1]:
        assert record(command, page).status == "PASSED"
    assert record(commands[-1], page).status == "TIMEOUT"


# Every command on a frame pointer whose target has gone: the actions that
# walk the path themselves, and those that read through the pointer (keys,
# geometry, a picture, properties).
GONE_TARGET = [
    ("click", lambda fp: CLICK(fp, timeout=0.5), "TIMEOUT"),
    ("double click", lambda fp: DOUBLE_CLICK(fp, timeout=0.5), "TIMEOUT"),
    ("hover", lambda fp: HOVER(fp, timeout=0.5), "TIMEOUT"),
    ("menu", lambda fp: MOUSE_MENU(fp, timeout=0.5), "TIMEOUT"),
    ("key", lambda fp: KEY(fp, "q", timeout=0.5), "TIMEOUT"),
    ("scroll", lambda fp: SCROLL(fp, timeout=0.5), "TIMEOUT"),
    ("screenshot", lambda fp: SCREENSHOT(fp, timeout=0.5), "TIMEOUT"),
    ("width", lambda fp: ASSERT(WIDTH(fp, timeout=0.5) == 1), "FAILED"),
    ("one", lambda fp: ASSERT(ONE(fp, "value", timeout=0.5) == "x"), "FAILED"),
    ("all", lambda fp: ASSERT(ALL(fp, timeout=0.5) == ["x"]), "FAILED"),
    ("not attribute", lambda fp: NOT(fp, "attr::value", timeout=0.5), "TIMEOUT"),
]


@pytest.mark.parametrize("make, status", [row[1:] for row in GONE_TARGET],
                         ids=[row[0] for row in GONE_TARGET])
def test_a_pointer_action_on_a_gone_target_waits_its_own_wait(page, record, settings, make, status):
    settings.WAIT_TIMEOUT = 30
    r = record(make(FP("#frame1", "#frame2", "#gone")), page)
    assert r.status == status and r.message == "Элемент с селектором '#gone' не найден"
    # Within its own wait, not the configured one (a generous bound).
    assert r.time < 15
    assert in_top_document(page)


# Targets found at once that never become what the action waits for: the
# time-out names the selector and the state. Typing and double clicks wait
# for a shown and enabled element, the pointer for an enabled one, a scroll
# and the geometry for a shown one; a composite and every match of a
# multiple action are told the same way.
NEVER_IN_STATE = [
    ("typed, hidden", DATA("#hidden-btn", "x", timeout=0.5), "'#hidden-btn'", "видимым и доступным"),
    ("double click, disabled", DOUBLE_CLICK("#off", timeout=0.5), "'#off'", "видимым и доступным"),
    ("hover, disabled", HOVER("#off", timeout=0.5), "'#off'", "доступным"),
    ("scroll, hidden", SCROLL("#hidden-btn", timeout=0.5), "'#hidden-btn'", "видимым"),
    ("width, hidden", ASSERT(WIDTH("#hidden-btn", timeout=0.5) == 1), "'#hidden-btn'", "видимым"),
    ("composite", DOUBLE_CLICK(["#clicks", "#off"], timeout=0.5), "['#clicks', '#off']",
     "видимым и доступным"),
    ("every match", CLEAR("#hidden-btn", multi_selector=True, timeout=0.5), "'#hidden-btn'",
     "видимым и доступным"),
]


@pytest.mark.parametrize("command, selector, state", [row[1:] for row in NEVER_IN_STATE],
                         ids=[row[0] for row in NEVER_IN_STATE])
def test_a_target_never_in_its_state_is_named_with_the_state(page, record, command, selector, state):
    r = record(command, page)
    assert r.status != "PASSED"
    assert r.message == "Элемент с селектором %s найден, но не стал %s" % (selector, state)


@pytest.mark.parametrize("value", [[1, 2, 3], [1], 2.5, None, {"x": 1}])
def test_scroll_refuses_other_kinds(page, value):
    with pytest.raises(TypeError) as caught:
        SCROLL(value)(page)
    assert caught.value.args == (value,)


def test_scroll_by_texts_that_are_no_distances_fails_in_the_page(page, record):
    r = record(SCROLL(("#a", "#b")), page)
    assert r.status == "FAILED" and "Ошибка выполнения!" in r.message
    # A distance is never run as page code.
    r = record(SCROLL(("0); document.title = 'hacked'; (0", "0")), page)
    assert r.status == "FAILED" and page.title == "Form"


# ---- frames ----

def test_frames_walked_in_and_back(page, record):
    into = FRAME("#frame1", "#frame2")
    assert record(into, page).status == "PASSED" and repr(into) == "FRAME('#frame1','#frame2')"
    assert record(CLICK("#f2-btn"), page).status == "PASSED" and not in_top_document(page)
    assert names(page, "click:") == ["click:f2-btn"]
    back = FRAME()
    assert record(back, page).status == "PASSED" and in_top_document(page) and repr(back) == "FRAME"
    assert back.debug_data() == [("Селекторы", [])]
    assert record(FRAME("#frame1"), page).status == "PASSED"
    # A walk that starts with an empty selector starts at the top document.
    assert record(FRAME("", "#frame1"), page).status == "PASSED"
    assert script(page, "return document.getElementById('f1-btn') !== null")


def test_a_failed_step_of_a_walk_leaves_the_frames_entered(page, record, settings):
    settings.WAIT_TIMEOUT = 0.5
    command = FRAME("#frame1", "#nowhere")
    r = record(command, page)
    assert r.status != "PASSED" and command._selector == ["#frame1", "#nowhere"]
    assert script(page, "return document.getElementById('f1-btn') !== null")


# ---- inside waiting checks ----

def test_an_action_then_a_waiting_check_on_its_outcome(page, record):
    script(page, "document.getElementById('b1').addEventListener('click', function () {"
                 " setTimeout(function () { var p = document.createElement('p');"
                 " p.className = 'added'; document.body.prepend(p); }, 300); })")
    assert record(CLICK("#b1"), page).status == "PASSED"
    assert record(ASSERT(COUNT(".added", displayed=False) == 1), page).status == "PASSED"
