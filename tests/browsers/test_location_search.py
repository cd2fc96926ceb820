"""Single and multiple element search on a real page: every form of the
selector language, late and missing elements, several matches, element
state, and the errors the searches give."""
import time

import pytest
from selenium.common.exceptions import TimeoutException

import errors
import grammel
from support.location_site import page, session, settings, site, text_of  # noqa: F401


@pytest.mark.parametrize("selector, expected", [
    ("id::save", "Save"),
    ("name::q", "abc"),
    ("xpath:://button[@id='off']", "Off"),
    ("class::note", "Don't save"),
    ("css::#unique", "Unique words here"),
    ("link::Go home now", "Go home now"),
    ("plink::home", "Go home now"),
    ("tag::select", "AB"),
    ("pht::Search here", "abc"),
    ("text::Save", "Save"),
    ("text::Don't save", "Don't save"),
    ("Don't", "Don't save"),
    ("  id::save", "Save"),
    ("//ul[@id='second']/li", "four"),
    ("(//li)[2]", "two"),
    ("#plain", "plain text"),
    (".note", "Don't save"),
    ("[name='q']", "abc"),
    ("ul#second > li", "four"),
    ("textarea", "typed text"),
    ("Unique words", "Unique words here"),
    ("css[2]::li.item", "two"),
    ("css[0]::li.item", "four"),
    ("[3]::.item", "three"),
    ("xpath[1]:://li", "one"),
])
def test_every_selector_form_finds_its_element(page, selector, expected):
    element = page.get_element(selector, displayed=False)
    value = element.get_attribute("value") if element.tag_name in ("input",) else text_of(element)
    if element.tag_name == "select":
        value = text_of(element).replace("\n", "")
    assert value == expected


def test_a_scope_reference_is_resolved(page):
    grammel.SCOPE("locate")["button"] = "id::save"
    assert text_of(page.get_element("scope::locate/button")) == "Save"
    assert text_of(page.get_element(" scope::locate/button")) == "Save"


def test_an_element_that_appears_late_is_found_within_the_wait(page):
    assert text_of(page.get_element("#late", wait_timeout=5)) == "Late arrival"


@pytest.mark.parametrize("search", ["get_element", "get_elements"])
def test_a_missing_element_fails_after_the_wait(page, search):
    start = time.monotonic()
    with pytest.raises(TimeoutException) as caught:
        getattr(page, search)("#nothing", wait_timeout=-1)
    assert time.monotonic() - start >= 1
    assert caught.value.msg == "Элемент с селектором '#nothing' не найден"


def test_the_default_wait_is_the_configured_one(page, settings):
    settings.WAIT_TIMEOUT = 0.5
    start = time.monotonic()
    with pytest.raises(TimeoutException):
        page.get_element("#nothing", wait_timeout=0)
    assert time.monotonic() - start >= 0.5


def test_several_matches_are_refused_by_the_single_search(page):
    with pytest.raises(errors.SelectorError) as caught:
        page.get_element(".item")
    assert caught.value.args == ("Найдено более одного элемента с селектором '.item'",)


# Said to be invalid, with the locator it was turned into, by either search.
@pytest.mark.parametrize("selector, locator", [("xpath:://li[", "xpath, //li["),
                                               ("css::li[", "css selector, li[")])
def test_an_expression_the_browser_rejects(page, selector, locator):
    for search in (page.get_element, page.get_elements):
        with pytest.raises(errors.SelectorError) as caught:
            search(selector, wait_timeout=0.3)
        assert caught.value.args == ("Неверный селектор %r" % selector, locator)


@pytest.mark.parametrize("selector, shown", [(5, "5"), (None, "None"), (2.5, "2.5")])
def test_values_that_are_no_selector(page, selector, shown):
    for search in (page.get_element, page.get_elements):
        with pytest.raises(errors.SelectorError) as caught:
            search(selector)
        assert caught.value.args == ("Неверный тип селектора - " + shown,)


def test_state_waits(page):
    hidden = page.get_element("#hidden", displayed=False)
    assert hidden.get_attribute("id") == "hidden"
    with pytest.raises(TimeoutException):
        page.get_element("#hidden", wait_timeout=0.5)
    assert page.get_element("#off", displayed=False, enabled=False).get_attribute("id") == "off"
    with pytest.raises(TimeoutException):
        page.get_element("#off", enabled=True, wait_timeout=0.5)


def test_an_element_found_before_is_handed_back(page):
    element = page.get_element("#save")
    assert page.get_element(element, displayed=False) is element
    assert page.get_elements(element, enabled=False) == [element]
    assert page.get_element(element) is element


def test_multiple_search(page):
    items = page.get_elements(".item", enabled=False)
    assert [text_of(i) for i in items] == ["one", "two", "three", "four"]
    assert [text_of(i) for i in page.get_elements("css[2]::.item")] == ["two"]
    # The disabled button keeps its place, as None, once the wait is over.
    buttons = page.get_elements("#main button", wait_timeout=0.5)
    assert len(buttons) == 2 and text_of(buttons[0]) == "Save" and buttons[1] is None


def test_pointers(page):
    frame_pointer = grammel.FP("#outer")
    assert page.get_element(frame_pointer) is frame_pointer
    assert page.get_elements(frame_pointer) == [frame_pointer]
    shadow = grammel.SP("#save")
    assert page.get_element(shadow) is None  # not resolved yet
    element = page.get_element("#save")
    shadow._element = element
    assert page.get_element(shadow) is element
    assert page.get_elements(shadow) == [element]


def test_an_expression_is_evaluated_first(page):
    from support.grammel_fakes import Named
    expression = Named("V", "id::") + "save"
    assert isinstance(expression, grammel.Expression)
    assert text_of(page.get_element(expression)) == "Save"
