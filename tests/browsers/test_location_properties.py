"""Element properties, the default by tag, element geometry and element
screenshots on a real page."""
import pytest
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException

import browsers
import errors
from support.location_site import page, session, settings, site, text_of  # noqa: F401

REPLACE = ("var old = document.querySelector(arguments[0]);"
           "var copy = old.cloneNode(true); old.replaceWith(copy);")


@pytest.mark.parametrize("wanted, expected", [
    ("css::color", ("value_of_css_property", "color")),
    ("attr::href", ("get_attribute", "href")),
    ("href", ("get_property", "href")),
    ("css::", ("value_of_css_property", "")),
    ("CSS::color", ("get_property", "CSS::color")),
    ("css::attr::x", ("value_of_css_property", "attr::x")),
    ("attr::", ("get_attribute", "")),
])
def test_what_each_property_text_reads(wanted, expected):
    assert browsers.get_property_method(wanted) == expected


def test_a_property_that_is_no_text():
    with pytest.raises(TypeError):
        browsers.get_property_method(5)


def test_reads(page):
    assert page.element_properti("#q", "value") == ["abc"]
    assert page.element_properti("#q", "attr::placeholder") == ["Search here"]
    assert page.element_properti("#q", "attr::missing") == [None]
    assert page.element_properti("#save", "css::display") == ["inline-block"]
    assert page.element_properti("#hidden", "", False) == ["hidden text"]
    for empty in (None, "", []):
        assert page.element_properti(empty, "value") == []
        assert page.elements_properti(empty, "value") == []


def test_default_by_tag(page):
    assert page.element_properti("#q", None) == ["abc"]
    assert page.element_properti("#opt-a", None, False) == [True]
    assert page.element_properti("#plain", None) == ["plain text"]
    assert page.elements_properti("css::#q, #opt-b, #plain", None, False) == ["abc", "plain text", False]
    assert page.elements_properti(".item", "") == ["one", "two", "three", "four"]


def test_a_match_that_never_shows_reads_as_none(page):
    assert page.elements_properti("css::#plain, #hidden", None, wait_timeout=0.5) == ["plain text", None]


class Replacing:
    """Replaces the element in the page after the search has found it, for
    the first `times` searches."""

    def __init__(self, session, times):
        self.session, self.times = session, times
        self.searches = 0

    def __enter__(self):
        original = type(self.session).get_element

        def get_element(session, selector, *args, **kwargs):
            element = original(session, selector, *args, **kwargs)
            self.searches += 1
            if self.searches <= self.times:
                session._driver.execute_script(REPLACE, selector)
            return element
        self.session.get_element = get_element.__get__(self.session)
        return self

    def __exit__(self, *exc):
        del self.session.get_element


def test_a_replaced_element_is_read_again_for_a_text_selector(page):
    with Replacing(page, 2) as replacing:
        assert page.element_properti("#plain", None) == ["plain text"]
    assert replacing.searches == 3
    with Replacing(page, 1):
        element = page.get_element("#plain")
    with pytest.raises(StaleElementReferenceException):
        page.element_properti(element, "textContent")


def test_restarts_end_with_the_wait(page):
    # A wait that runs out on an element replaced at every read is a time-out.
    with Replacing(page, 10 ** 6) as replacing:
        with pytest.raises(TimeoutException,
                           match="^Message: Элемент с селектором '#plain' заменён страницей каждый раз"):
            page.element_properti("#plain", "textContent", wait_timeout=0.5)
    assert replacing.searches > 1


def test_rect_of_an_element_and_of_the_window(page):
    assert page.rect("#box") == (8, 600, 30, 50)
    window = page._driver.get_window_rect()
    expected = (window["x"], window["y"], window["height"], window["width"])
    assert page.rect() == page.rect("") == page.rect(None) == expected


def test_element_screenshots(page):
    assert page.screenshot("#save").startswith(b"\x89PNG\r\n\x1a\n")
    assert page.screenshot().startswith(b"\x89PNG")
    # A mistyped selector is reported, not pictured as nothing.
    with pytest.raises(TimeoutException, match="'#nothing' не найден"):
        page.screenshot("#nothing", wait_timeout=0.3)
    with pytest.raises(errors.SelectorError):
        page.screenshot(".item")
    element = page.get_element("#plain")
    page._driver.execute_script(REPLACE, "#plain")
    assert page.screenshot(element) == b""
    with Replacing(page, 1) as replacing:
        assert page.screenshot("#plain").startswith(b"\x89PNG")
    assert replacing.searches == 2
