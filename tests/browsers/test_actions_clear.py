"""Clearing, attributes and file upload on a real form page."""
import os

import pytest
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException

import errors
from grammel import FP
from support.form_site import (chosen, events, in_top_document, names, page, renew,  # noqa: F401
                               site, stale_once, value_of)
from support.location_site import session, settings  # noqa: F401
from support.config_items import tests_path  # noqa: F401


def keys_of(browser, element_id):
    prefix = "key:%s:" % element_id
    return [line[len(prefix):] for line in events(browser) if line.startswith(prefix)]


def checked(browser, element_id):
    return browser._driver.execute_script(
        "return document.getElementById(arguments[0]).checked", element_id)


# ---- clearing ----

@pytest.mark.parametrize("element_id, clicks, after", [
    ("check-on", 1, False),
    ("check-off", 0, False),
    ("radio", 0, True),
])
def test_checkboxes_and_radios(page, element_id, clicks, after):
    page.clear("#" + element_id)
    assert checked(page, element_id) is after
    assert len(names(page, "click:")) == clicks


def test_a_button_input_is_left_as_it_is(page):
    page.clear("#button-input")
    assert value_of(page, "button-input") == "keep"
    assert events(page) == []


def test_a_text_input_emptied_by_the_driver_gets_a_click_and_no_keys(page):
    page.clear("#name")
    assert value_of(page, "name") == ""
    assert names(page, "click:") == ["click:name"]
    assert keys_of(page, "name") == []


def test_a_value_that_survives_is_selected_and_deleted(page):
    page.clear("#stubborn")
    keys = keys_of(page, "stubborn")
    assert keys[0].startswith("ctrl+") and keys[-1] == "Backspace"
    assert value_of(page, "stubborn") == ""


def test_a_text_area_gets_the_driver_clear_only(page):
    page.clear("#area")
    assert value_of(page, "area") == ""
    assert names(page, "click:") == []


def test_selects(page):
    page.set_data("#single", "c")
    page.clear("#single")
    assert chosen(page, "single") == "a"
    page.clear("#multi")
    assert chosen(page, "multi") == ""


def test_every_match(page):
    page.set_data(".twin", "abc", True)
    page.clear(".twin", True)
    assert (value_of(page, "t1"), value_of(page, "t2")) == ("", "")


def test_clearing_inside_nested_frames(page):
    pointer = FP("#frame1", "#frame2", "#f2-check")
    pointer(page)
    page.clear(pointer)
    assert "change:f2-check:false" in events(page)
    assert in_top_document(page)


@pytest.mark.parametrize("selector", ["#hidden-btn", "#off"])
def test_hidden_or_disabled_elements_are_waited_for(page, selector):
    with pytest.raises(TimeoutException):
        page.clear(selector, wait_timeout=0.3)


def test_a_replaced_field_is_cleared_again(page):
    stale_once(page, "name")
    page.clear("#name")
    assert names(page, "click:") == ["click:name/new"]
    element = page.get_element("#name")
    renew(page, "name")
    with pytest.raises(StaleElementReferenceException):
        page.clear(element)


# ---- attributes ----

def attribute(browser, element_id, name):
    return browser._driver.execute_script(
        "return document.getElementById(arguments[0]).getAttribute(arguments[1])", element_id, name)


@pytest.mark.parametrize("value, stored", [
    ("it's \"quoted\"", "it's \"quoted\""),
    ("back\\slash\nline", "back\\slash\nline"),
    (12, "12"),
    (1.5, "1.5"),
])
def test_attribute_values_are_stored_exactly(page, value, stored):
    assert page.set_attribute("#target-attr", "data-x", value) is None
    assert attribute(page, "target-attr", "data-x") == stored


def test_attributes_of_hidden_and_disabled_elements(page):
    page.set_attribute("#hidden-attr", "title", "seen")
    page.set_attribute("#off", "title", "off too", wait_timeout=0.3)
    assert attribute(page, "hidden-attr", "title") == "seen"
    assert attribute(page, "off", "title") == "off too"


def test_an_attribute_of_a_replaced_element_found_before(page):
    element = page.get_element("#target-attr")
    renew(page, "target-attr")
    with pytest.raises(errors.Failed):
        page.set_attribute(element, "data-x", "2")


# ---- upload ----

def test_a_hidden_file_input_is_shown_and_gets_the_file(page, tmp_path):
    upload = tmp_path / "hidden.txt"
    upload.write_text("x")
    page.upload("#file-hidden", str(upload))
    assert attribute(page, "file-hidden", "style") == "display:block"
    assert value_of(page, "file-hidden").endswith("hidden.txt")


def test_a_shown_file_input_keeps_its_style(page, tmp_path):
    upload = tmp_path / "shown.txt"
    upload.write_text("x")
    page.upload("#file", str(upload))
    assert attribute(page, "file", "style") is None
    assert value_of(page, "file").endswith("shown.txt")
    page.upload("#upload-shown", str(upload))  # type "FILE" counts as a file input
    assert value_of(page, "upload-shown").endswith("shown.txt")


def test_a_relative_path_from_the_working_directory_first(page, tmp_path, monkeypatch, tests_path):
    (tmp_path / "cwd").mkdir()
    (tmp_path / "tests").mkdir()
    (tmp_path / "cwd" / "both.txt").write_text("cwd")
    (tmp_path / "tests" / "both.txt").write_text("tests")
    (tmp_path / "tests" / "only.txt").write_text("tests")
    monkeypatch.chdir(tmp_path / "cwd")
    tests_path(tmp_path / "tests")
    sent = []
    original = page.get_element

    def get_element(selector, *args, **kwargs):
        element = original(selector, *args, **kwargs)
        real = element.send_keys
        element.send_keys = lambda text: (sent.append(text), real(text))[1]
        return element

    page.get_element = get_element
    page.upload("#file", "both.txt")
    page.upload("#file", "only.txt")
    assert sent == [str(tmp_path / "cwd" / "both.txt"), str(tmp_path / "tests" / "only.txt")]


def test_missing_files(page, tmp_path, monkeypatch, tests_path):
    monkeypatch.chdir(tmp_path)
    tests_path(tmp_path / "tests")
    absent = str(tmp_path / "absent.txt")
    with pytest.raises(errors.Failed, match="^Файл %s не найден$" % absent):
        page.upload("#file", absent)
    with pytest.raises(errors.Failed) as raised:
        page.upload("#file", "nowhere.txt")
    assert str(raised.value) == "Файл %s не найден" % os.path.join(str(tmp_path / "tests"),
                                                                  "nowhere.txt")
    with pytest.raises(errors.Failed):
        page.upload("#file", str(tmp_path))  # a directory is no file
    assert value_of(page, "file") == ""


@pytest.mark.parametrize("selector", ["#name", "#area", "#b1"])
def test_an_upload_to_something_else_than_a_file_input(page, tmp_path, selector):
    upload = tmp_path / "x.txt"
    upload.write_text("x")
    before = value_of(page, selector[1:])
    with pytest.raises(errors.SelectorError) as raised:
        page.upload(selector, str(upload))
    assert raised.value.args == ("Селектор должен указывать на input-элемент с типом file", selector)
    assert value_of(page, selector[1:]) == before


def test_an_upload_to_a_missing_element(page, tmp_path):
    upload = tmp_path / "x.txt"
    upload.write_text("x")
    with pytest.raises(TimeoutException, match="Элемент с селектором '#nope' не найден"):
        page.upload("#nope", str(upload), wait_timeout=0.3)


def test_an_upload_to_a_replaced_input_starts_again(page, tmp_path):
    upload = tmp_path / "again.txt"
    upload.write_text("x")
    stale_once(page, "file-hidden")
    page.upload("#file-hidden", str(upload))
    assert value_of(page, "file-hidden").endswith("again.txt")
    assert page._driver.execute_script(
        "return document.getElementById('file-hidden').dataset.gen") == "new"


# ---- actions on the element itself behind a frame pointer ----

INNER = ("#frame1", "#frame2")


def inner_value(browser, script):
    """`script` evaluated on the document of the inner frame (`doc`)."""
    return browser._driver.execute_script(
        "var doc = document.getElementById('frame1').contentDocument"
        ".getElementById('frame2').contentDocument; return " + script)


def long_text(browser, tmp_path):
    browser.set_data(FP(*INNER, "#f2-text"), "L" * 150)
    return inner_value(browser, "doc.getElementById('f2-text').value") == "L" * 150


def attribute_set(browser, tmp_path):
    browser.set_attribute(FP(*INNER, "#f2-btn"), "title", "it's \"set\"")
    return inner_value(browser, "doc.getElementById('f2-btn').title") == "it's \"set\""


def click_at_offset(browser, tmp_path):
    assert browser.click(FP(*INNER, "#f2-btn"), offset_x=3, offset_y=1) == ""
    clicks = names(browser, "click:")
    return clicks == ["click:f2-btn"] and len(events(browser)) == 1


def select_cleared(browser, tmp_path):
    browser.set_data(FP(*INNER, "#f2-select"), "b")
    browser.clear(FP(*INNER, "#f2-select"))
    return inner_value(browser, "doc.getElementById('f2-select').value") == "a"


def hidden_file_uploaded(browser, tmp_path):
    upload = tmp_path / "inner.txt"
    upload.write_text("x")
    pointer = FP(*INNER, "#f2-file")
    pointer(browser)  # bound as a command binds it, before the action
    browser.upload(pointer, str(upload))
    return inner_value(browser, "doc.getElementById('f2-file').value").endswith("inner.txt")


@pytest.mark.parametrize("action", [long_text, attribute_set, click_at_offset, select_cleared,
                                    hidden_file_uploaded])
def test_an_action_on_the_element_behind_a_frame_pointer(page, tmp_path, action):
    assert action(page, tmp_path)
    assert in_top_document(page)


@pytest.mark.parametrize("action", [
    lambda b: b.set_data(FP(*INNER, "#nope"), "L" * 150, wait_timeout=0.3),
    lambda b: b.set_attribute(FP(*INNER, "#nope"), "title", "x", wait_timeout=0.3),
    lambda b: b.click(FP(*INNER, "#nope"), offset_x=3, wait_timeout=0.3),
    lambda b: b.clear(FP(*INNER, "#nope"), wait_timeout=0.3),
    lambda b: b.upload(FP(*INNER, "#nope"), __file__, wait_timeout=0.3),
], ids=["set_data", "set_attribute", "click", "clear", "upload"])
def test_a_missing_element_behind_a_frame_pointer_ends_in_the_top_document(page, action):
    with pytest.raises(TimeoutException, match="Элемент с селектором '#nope' не найден"):
        action(page)
    assert in_top_document(page)


def test_an_upload_behind_a_frame_pointer_to_something_else(page):
    with pytest.raises(errors.SelectorError) as raised:
        page.upload(FP(*INNER, "#f2-text"), __file__)
    assert raised.value.args[0] == "Селектор должен указывать на input-элемент с типом file"
    assert in_top_document(page)
