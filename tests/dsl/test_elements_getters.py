"""Geometry getters, counts, the single-element read and the absence check
in a real headless Chromium session on the local form page, alone and inside
waiting checks, through the engine's action record."""
import time

import pytest
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By

import errors
from dsl import ASSERT, CLICK, COUNT, DATA, HEIGHT, NOT, ONE, POS_X, POS_Y, WIDTH
from support.form_site import page, site  # noqa: F401
from support.location_site import session, settings  # noqa: F401


def script(page, text, *args):
    return page._driver.execute_script(text, *args)


def later(page, ms, code):
    """Runs page code after a delay, while the command waits."""
    script(page, "setTimeout(function () { %s }, %d)" % (code, ms))


# ---- geometry ----

def test_width_and_height_of_one_element_are_single_numbers(page, record):
    width, height = WIDTH("#spot"), HEIGHT("#spot")
    assert record(width, page).status == "PASSED" and record(height, page).status == "PASSED"
    assert width.get_data() == 100 and height.get_data() == 40
    rect = script(page, "var r = document.getElementById('spot').getBoundingClientRect();"
                        "return [r.x + window.scrollX, r.y + window.scrollY]")
    x, y = POS_X("#spot"), POS_Y("#spot")
    x(page)
    y(page)
    assert [x.get_data(), y.get_data()] == pytest.approx(rect)


def test_several_selectors_give_a_list_in_their_order(page, record):
    script(page, "document.getElementById('dst').style.height = '55px'")
    command = HEIGHT("#spot", "#dst", timeout=2)
    r = record(command, page)
    assert r.status == "PASSED" and command.get_data() == [40, 55] and r.timeout == 2.0
    assert repr(command) == "HEIGHT('#spot','#dst')" and len(command) == 1
    assert command.debug_data() == [("Селекторы", "#spot\n#dst")]


@pytest.mark.parametrize("selectors", [(), ("",)])
def test_without_an_element_the_window_is_read(page, selectors):
    size = page._driver.get_window_rect()
    width, height = WIDTH(*selectors), HEIGHT(*selectors)
    width(page)
    height(page)
    assert (width.get_data(), height.get_data()) == (size["width"], size["height"])
    assert POS_X().get_data() == 0 and repr(POS_X()) == "POS_X"


def test_a_missing_element_keeps_the_last_value(page, record, settings):
    settings.WAIT_TIMEOUT = 0.5
    command = WIDTH("#spot")
    command(page)
    command._selector = ["#nowhere"]
    r = record(command, page)
    assert r.status == "TIMEOUT" and command.get_data() == 100


def test_a_waiting_check_reads_the_geometry_anew(page, record, settings):
    settings.WAIT_TIMEOUT = 3
    later(page, 400, "document.getElementById('spot').style.width = '180px'")
    r = record(ASSERT(WIDTH("#spot") == 180), page)
    assert r.status == "PASSED"
    later(page, 300, "document.getElementById('src').style.height = '90px'")
    assert record(ASSERT(HEIGHT("#src") > HEIGHT("#spot")), page).status == "PASSED"
    settings.WAIT_TIMEOUT = 0.5
    assert record(ASSERT(WIDTH("#spot") == 1), page).status == "FAILED"


# ---- counts ----

def test_count_of_shown_and_of_all_elements(page, record):
    command = COUNT(".many")
    r = record(command, page)
    assert r.status == "PASSED" and command.get_data() == 3 and repr(command) == "COUNT('.many')"
    hidden = COUNT("#hidden-btn", displayed=False)
    assert record(hidden, page).status == "PASSED" and hidden.get_data() == 1
    assert hidden.debug_data() == [("Селектор", "#hidden-btn"), ("Видимость", False)]


def test_a_refused_selector_counts_nothing_and_a_missing_one_times_out(page, record, settings):
    settings.WAIT_TIMEOUT = 0.5
    command = COUNT(".many")
    command(page)
    # A composite whose step finds nothing is refused: it counts nothing.
    command._selector = ["#clicks", "#nowhere"]
    assert record(command, page).status == "PASSED" and command.get_data() == 0
    # A selector the browser cannot parse is no count at all.
    command._selector = "css::.many[["
    r = record(command, page)
    assert r.status == "ERROR" and r.message.startswith("Неверный селектор 'css::.many[['"), r.message
    command._selector = "#nowhere"
    command._data = 7
    with pytest.raises(TimeoutException):
        command(page)
    assert command.get_data() == 7


def test_a_waiting_check_on_a_growing_count(page, record, settings):
    settings.WAIT_TIMEOUT = 3
    later(page, 400, "for (var i = 0; i < 2; i++) { var b = document.createElement('button');"
                     " b.className = 'many'; document.getElementById('clicks').appendChild(b); }")
    assert record(ASSERT(COUNT(".many") == 5), page).status == "PASSED"


# ---- one element's property ----

def test_one_reads_and_strips(page, record):
    script(page, "document.getElementById('target-attr').textContent = '  42\\n'")
    command = ONE("#target-attr")
    r = record(command, page)
    assert r.status == "PASSED" and command.get_data() == "42" and repr(command) == "ONE('#target-attr')"
    raw = ONE("#target-attr", strip=False)
    raw(page)
    assert raw.get_data() == "  42\n"
    attr = ONE("#target-attr", "attr::data-x")
    attr(page)
    assert attr.get_data() == "1" and repr(attr) == "ONE('#target-attr', 'attr::data-x')"
    assert attr.debug_data() == [("Селектор", "#target-attr"), ("Свойство", "attr::data-x"),
                                 ("Визуальный элемент", False), ("strip", True)]


def test_one_of_an_empty_value_is_no_failure(page):
    script(page, "document.getElementById('target-attr').setAttribute('title', '')")
    command = ONE("#target-attr", "attr::title")
    command(page)
    assert command.get_data() == ""


@pytest.mark.parametrize("selector, wanted", [("", ""), ("#target-attr", "attr::data-missing")])
def test_one_of_nothing_fails(page, record, selector, wanted):
    command = ONE(selector, wanted)
    r = record(command, page)
    assert r.status == "FAILED" and r.message == "Не найден элемент или его свойство не доступно!"
    assert command._data in ([], [None])


def test_one_in_a_waiting_check(page, record, settings):
    settings.WAIT_TIMEOUT = 3
    later(page, 300, "document.getElementById('name').value = 'Late'")
    assert record(ASSERT(ONE("#name", "value") == "Late"), page).status == "PASSED"


@pytest.mark.parametrize("act, selector, spec, wanted", [
    (CLICK("#check-off"), "#check-off", "attr::checked", "true"),
    (CLICK("#check-on"), "#check-on", "attr::checked", None),
    (DATA("#single", "Beta"), "#single option[value=b]", "attr::selected", "true"),
    (DATA("#multi", ["c"]), "#multi option[value=a]", "attr::selected", None),
], ids=["ticked", "unticked", "chosen", "no longer chosen"])
def test_a_form_state_attribute_reads_the_state_the_page_set(page, record, act, selector, spec,
                                                            wanted):
    assert record(act, page).status == "PASSED"
    element = page._driver.find_element(By.CSS_SELECTOR, selector)
    # As the client reads it: the live state, not the attribute written in the page.
    assert element.get_attribute(spec[len("attr::"):]) == wanted
    if wanted:
        check = ASSERT(ONE(selector, spec, timeout=0.5) == wanted)
    else:
        check = NOT(selector, spec[len("attr::"):], timeout=0.5)
    assert record(check, page).status == "PASSED"


@pytest.mark.parametrize("attribute", ["checked", "attr::checked"], ids=["bare", "as ONE names it"])
def test_not_of_the_checked_state_fails_on_a_ticked_box(page, record, attribute):
    assert record(CLICK("#check-off"), page).status == "PASSED"
    r = record(NOT("#check-off", attribute, timeout=0.5), page)
    assert r.status == "FAILED" and r.message == "Атрибут элемента не удалён!"


# ---- absence ----

def test_not_of_an_element(page, record):
    gone = NOT("#nowhere")
    assert record(gone, page).status == "PASSED" and gone.get_data() == []
    present = NOT("#b1", timeout=0.3)
    r = record(present, page)
    assert r.status == "FAILED" and r.message == "Элементы найдены!" and present.get_data() == ["#b1"]
    assert repr(present) == "NOT('#b1')" and present.debug_data() == [("Селектор", "#b1"), ("Атрибуты", "")]


def test_not_waits_for_an_element_to_go(page, record, settings):
    settings.WAIT_TIMEOUT = 3
    later(page, 400, "document.getElementById('b1').remove()")
    assert record(NOT("#b1"), page).status == "PASSED"


def test_not_waits_for_an_attribute_to_go(page, record, settings):
    settings.WAIT_TIMEOUT = 3
    later(page, 400, "document.getElementById('off').removeAttribute('disabled')")
    command = NOT("#off", "disabled")
    assert record(command, page).status == "PASSED" and command.get_data() == [None]
    assert repr(command) == "NOT('#off', 'disabled')"


@pytest.mark.parametrize("value", ["", "x"])
def test_an_attribute_that_stays_fails_at_the_deadline(page, record, value):
    script(page, "document.getElementById('off').setAttribute('disabled', arguments[0])", value)
    started = time.monotonic()
    r = record(NOT("#off", "disabled", 0.5), page)
    assert r.status == "FAILED" and r.message == "Атрибут элемента не удалён!"
    assert time.monotonic() - started >= 0.5


def test_a_negative_wait_still_reads_the_attribute_once(page, record):
    command = NOT("#off", "disabled", -1)
    r = record(command, page)
    assert r.status == "FAILED" and command.get_data() not in ("", [None])


def test_the_attribute_mode_needs_its_element(page, record, settings):
    settings.WAIT_TIMEOUT = 0.3
    r = record(NOT("#nowhere", "disabled"), page)
    assert r.status == "TIMEOUT"
    assert record(NOT("", "disabled"), page).status == "PASSED"


def test_not_refuses_an_attribute_that_is_no_text(page):
    with pytest.raises(TypeError):
        NOT("#off", 5)(page)
