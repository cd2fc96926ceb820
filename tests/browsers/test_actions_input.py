"""Value input and keys on a real form page: typed texts, chosen options,
the keys the page saw, and the repeated attempt for an option that the
page adds late."""
import pytest
from selenium.common.exceptions import (StaleElementReferenceException, TimeoutException,
                                        WebDriverException)

import errors
from grammel import FP
from support.form_site import (chosen, events, in_top_document, names, page, renew,  # noqa: F401
                               site, stale_once, value_of, watch_implicit_wait)
from support.location_site import session, settings  # noqa: F401


def keys_on(browser, element_id):
    prefix = "key:%s:" % element_id
    return [line[len(prefix):] for line in events(browser) if line.startswith(prefix)]


# ---- keys ----

@pytest.mark.parametrize("key, pressed", [
    ("END", ["End"]),
    ("end", ["End"]),
    ("eNd", ["End"]),
    (["end"], ["End"]),
    ("back_space", ["Backspace"]),
    ("a", ["a"]),
    ("abc", ["a", "b", "c"]),          # no key of that name: typed letter by letter
    (5, ["5"]),
    (("CONTROL", "a"), ["ctrl+Control", "ctrl+a"]),
    (["control", "a"], ["ctrl+Control", "ctrl+a"]),
    ([], []),
])
def test_keys_in_every_form(page, key, pressed):
    assert page.set_key("#empty", key) is None
    assert keys_on(page, "empty") == pressed


def test_a_text_is_never_split_into_a_combination(page):
    page.set_key("#empty", "CONTROL+A")
    assert value_of(page, "empty") == "CONTROL+A"


def test_a_combination_item_that_is_no_text_fails_before_any_search(page):
    with pytest.raises(AttributeError):
        page.set_key("#nope", ["CONTROL", 5])


def test_keys_to_every_match(page):
    page.set_key(".twin", "x", True)
    assert names(page, "key:") == ["key:t1:x", "key:t2:x"]


def test_keys_inside_nested_frames(page):
    pointer = FP("#frame1", "#frame2", "#f2-text")
    pointer(page)
    page.set_key(pointer, "END")
    assert names(page, "key:") == ["key:f2-text:End"]
    assert in_top_document(page)


def test_keys_to_a_hidden_element_end_in_the_wait_for_it(page, settings):
    settings.WAIT_TIMEOUT = 0.5
    with pytest.raises(TimeoutException):
        page.set_key("#hidden-btn", "x")


def test_keys_to_a_missing_element(page):
    with pytest.raises(TimeoutException, match="Элемент с селектором '#nope' не найден"):
        page.set_key("#nope", "x", wait_timeout=0.3)


# ---- text fields ----

@pytest.mark.parametrize("selector, data, clear, value", [
    ("#name", "new", True, "new"),
    ("#name", "er", False, "older"),
    ("#short", "abcdefgh", True, "abcde"),        # the field's maximum length cuts the text
    ("#nolimit", "abcdef", True, "abcdef"),       # a negative maximum is no limit
    ("#area", "lines", True, "lines"),
])
def test_typing(page, selector, data, clear, value):
    assert page.set_data(selector, data, clear=clear) is None
    assert value_of(page, selector[1:]) == value
    assert names(page, "click:") == ["click:" + selector[1:]]


@pytest.mark.parametrize("clear, first", [(True, ["CONTROL", "A"]), (False, "END")],
                         ids=["replacing", "adding"])
def test_the_first_keys_and_the_text_reach_the_page_as_two_calls_would(page, clear, first):
    # Typed in one call with the text, the select-all combination (or END)
    # gives the page the keys of the two calls made one after the other.
    page.set_data("#name", "ab", clear=clear)
    one_call = keys_on(page, "name")
    page.get_driver().refresh()
    page.set_key("#name", first)
    page.get_driver().find_element("css selector", "#name").send_keys("ab")
    assert one_call == keys_on(page, "name")
    assert one_call[-2:] == ["a", "b"] and (one_call[0] == "ctrl+Control") is clear


@pytest.mark.parametrize("delay", [0.02, -0.02])
def test_typing_with_a_delay_types_each_character_alone(page, delay):
    page.set_data("#empty", "abc", delay=delay)
    assert value_of(page, "empty") == "abc"
    assert [k for k in keys_on(page, "empty") if len(k) == 1] == ["a", "b", "c"]


@pytest.mark.parametrize("length, typed", [(100, True), (101, False)])
def test_long_texts_are_set_by_script(page, length, typed):
    text = "x" * length
    page.set_data("#name", text, clear=False)
    assert value_of(page, "name") == ("old" + text if typed else text)
    assert (keys_on(page, "name").count("x") == length) is typed


@pytest.mark.parametrize("delay", [0, 0.01], ids=["one call", "key by key"])
def test_text_added_to_a_text_area_goes_after_its_last_line(page, delay):
    page.run_js("document.getElementById('area').value = 'one\\ntwo\\nthree'")
    page.set_data("#area", "+", clear=False, delay=delay)
    assert value_of(page, "area") == "one\ntwo\nthree+"


def test_one_value_into_every_match_with_the_shorter_cut_kept(page):
    page.set_data(".twin", "abcdef", True)
    assert (value_of(page, "t1"), value_of(page, "t2")) == ("abcdef", "abc")


def test_a_key_after_the_value(page):
    page.set_data("#empty", "abc", key="F2")
    assert keys_on(page, "empty")[-1] == "F2"


def test_an_empty_value_on_a_field_with_text_fails_its_check(page):
    with pytest.raises(TimeoutException):
        page.set_data("#name", "", wait_timeout=0.5)
    assert value_of(page, "name") == "old"


def test_a_file_input_gets_the_path_without_a_click(page, tmp_path):
    upload = tmp_path / "picked.txt"
    upload.write_text("x")
    page.set_data("#file", str(upload))
    assert value_of(page, "file").endswith("picked.txt")
    assert names(page, "click:") == []


def test_typing_inside_nested_frames(page):
    pointer = FP("#frame1", "#frame2", "#f2-text")
    pointer(page)
    page.set_data(pointer, "typed")
    assert in_top_document(page)
    assert page._driver.execute_script(
        "return document.getElementById('frame1').contentDocument"
        ".getElementById('frame2').contentDocument.getElementById('f2-text').value") == "typed"


def test_the_macos_modifier(page, monkeypatch):
    import browsers
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.remote.webelement import WebElement
    monkeypatch.setitem(browsers.__dict__, "get_platform", lambda: "mac-x64")
    typed = []
    original = WebElement.send_keys
    monkeypatch.setattr(WebElement, "send_keys",
                        lambda el, *keys: (typed.append(keys), original(el, *keys))[1])
    page.set_data("#empty", "abc")
    # The select-all combination goes in the one typing call of the text.
    assert typed == [(Keys.COMMAND + "A" + Keys.NULL + "abc",)]


# ---- selects ----

@pytest.mark.parametrize("selector, data, value", [
    ("#single", 2, "c"),                   # a position
    ("#single", "b", "b"),                 # a value
    ("#single", "Gamma", "c"),             # a visible text
    ("#numbers", 1, "3"),
    ("#numbers", 3, "3"),                  # past the last position: the value "3"
    ("#quotes", '24" monitor', '24" monitor'),
    ("#quotes", "it's", "it's"),
    ("#quotes", "both ' and \"", "both ' and \""),
    ("#quotes", 'x" or "1"="1', "z"),      # no value of that text: its visible text
])
def test_single_select(page, selector, data, value):
    page.set_data(selector, data)
    assert chosen(page, selector[1:]) == value


@pytest.mark.parametrize("data, text", [
    ("Delta", "Delta"),
    ("1", "1"),            # a digit as text is no position
    (["a"], "['a']"),      # a list for a single select is its text form
])
def test_no_option_of_that_value_or_text(page, data, text):
    with pytest.raises(errors.TestError) as raised:
        page.set_data("#single", data, wait_timeout=0.4)
    assert str(raised.value) == "Не найден элемент select со значением или текстом " + text
    assert page._driver.timeouts.implicit_wait == 0


def test_a_negative_position(page):
    with pytest.raises(errors.TestError) as raised:
        page.set_data("#single", -1)
    assert str(raised.value) == "В элементе select с селектором '#single' нет варианта с номером -1"


@pytest.mark.parametrize("data, clear, value", [
    (["b", "c"], True, "b|c|c"),
    (["b", 0], True, "a|b"),
    (["b"], False, "a|b"),
    (("c",), True, "c|c"),
    ("c", True, "c|c"),         # one value: every option with it
    ("Beta", True, "b"),        # one visible text
])
def test_multiple_select(page, data, clear, value):
    page.set_data("#multi", data, clear=clear)
    assert chosen(page, "multi") == value


def test_a_multiple_select_given_a_collection_gets_no_key(page):
    page.set_data("#multi", ["b"], key="F2")
    assert keys_on(page, "multi") == []
    page.set_data("#single", "b", key="F2")
    assert keys_on(page, "single") == ["F2"]


def test_a_missing_value_in_a_collection(page):
    with pytest.raises(errors.TestError) as raised:
        page.set_data("#multi", ["nope"])
    assert str(raised.value) == "В элементе select с селектором '#multi' нет варианта со значением 'nope'"


def test_a_select_inside_frames_entered_before(page):
    page.frame("#frame1")
    page.frame("#frame2")
    page.set_data("#f2-select", "b")
    assert "change:f2-select:b" in events(page)
    assert not in_top_document(page)


def inner_select(browser):
    return browser._driver.execute_script(
        "return document.getElementById('frame1').contentDocument"
        ".getElementById('frame2').contentDocument.getElementById('f2-select').value")


@pytest.mark.parametrize("data", ["b", "B", 1])  # a value, a visible text, a position
def test_a_select_behind_a_frame_pointer(page, data):
    pointer = FP("#frame1", "#frame2", "#f2-select")
    pointer(page)
    page.set_data(pointer, data, key="F2")
    assert inner_select(page) == "b"
    assert keys_on(page, "f2-select") == ["F2"]
    assert in_top_document(page)


def test_a_missing_option_behind_a_frame_pointer(page):
    pointer = FP("#frame1", "#frame2", "#f2-select")
    pointer(page)
    with pytest.raises(errors.TestError) as raised:
        page.set_data(pointer, "Z", wait_timeout=0.4)
    assert str(raised.value) == "Не найден элемент select со значением или текстом Z"
    assert in_top_document(page) and page._driver.timeouts.implicit_wait == 0


# ---- the repeated attempt for an option that comes late ----

def add_option_soon(browser):
    return lambda: browser._driver.execute_script("addLateOption(200)")


def test_a_late_option_is_chosen_and_keyed_once(page):
    waits = watch_implicit_wait(page, add_option_soon(page))
    page.set_data("#late", "later", key="F2", wait_timeout=4)
    assert chosen(page, "late") == "later"
    assert keys_on(page, "late") == ["F2"]
    assert waits == [2.0, 0]


def test_a_late_option_among_text_fields_types_each_text_once(page):
    watch_implicit_wait(page, add_option_soon(page))
    page.set_data(".lateform", "later", True, False, 4)
    assert (value_of(page, "lf1"), chosen(page, "late2"), value_of(page, "lf2")) == \
        ("later", "later", "later")
    assert keys_on(page, "lf1")[-5:] == list("later")
    assert keys_on(page, "lf2")[-5:] == list("later")
    assert keys_on(page, "lf1").count("l") == keys_on(page, "lf2").count("l") == 1


def test_a_tiny_wait_repeats_the_option_look_up_once(page):
    waits = watch_implicit_wait(page)
    with pytest.raises(errors.TestError):
        page.set_data("#single", "Delta", wait_timeout=0.001)
    assert waits == [0.0005, 0]
    assert page._driver.timeouts.implicit_wait == 0


def test_a_failing_reset_of_the_implicit_wait_keeps_the_error_of_the_pass(page):
    driver = page._driver
    original = driver.implicitly_wait

    def implicitly_wait(seconds):
        original(seconds)
        if not seconds:
            raise WebDriverException("the reset failed")
    driver.implicitly_wait = implicitly_wait
    try:
        with pytest.raises(errors.TestError) as raised:
            page.set_data("#single", "Delta", wait_timeout=0.4)
    finally:
        del driver.implicitly_wait
    assert str(raised.value) == "Не найден элемент select со значением или текстом Delta"


def test_a_replaced_field_is_typed_into_again(page):
    stale_once(page, "name")
    page.set_data("#name", "fresh")
    assert value_of(page, "name") == "fresh"
    assert keys_on(page, "name/new")[-5:] == list("fresh")
    element = page.get_element("#name")
    renew(page, "name")
    with pytest.raises(StaleElementReferenceException):
        page.set_data(element, "lost")
