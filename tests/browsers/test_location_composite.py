"""Composite selectors searched step by step, and the absence check."""
import time

import pytest
from selenium.common.exceptions import TimeoutException

import errors
from support.location_site import page, session, settings, site, text_of  # noqa: F401


def texts(elements):
    return sorted(text_of(e) for e in elements)


@pytest.mark.parametrize("selector, expected", [
    (["#first", "li"], ["one", "three", "two"]),
    (["ul", "li"], ["four", "one", "three", "two"]),
    (("css[1]::ul", "li"), ["one", "three", "two"]),
    (["ul", "css[2]::li"], ["two"]),
    (["ul", "css[0]::li"], ["four", "three"]),
    (["div", "b.mark"], ["marked"]),
    (["body", "#first", "li", "xpath::."], ["one", "three", "two"]),
])
def test_steps_are_searched_inside_the_step_before(page, selector, expected):
    found = page.composite_selector(selector)
    assert isinstance(found, tuple) and texts(found) == expected
    assert texts(page.get_elements(selector, enabled=False)) == expected


# The last step is waited for whatever the number of steps: the page adds
# its match 0.5 s after the load.
@pytest.mark.parametrize("selector", [["#later", "li.late", "b"], ["#later", "li.late"],
                                      ["body", "#later", "li.late", "b"]],
                         ids=["three", "two", "four"])
def test_a_late_element_of_the_last_step_is_waited_for(page, selector):
    [late] = page.composite_selector(selector, wait_timeout=5)
    assert text_of(late) == "late bold"


def test_one_element_of_a_composite(page):
    with pytest.raises(errors.SelectorError) as caught:
        page.get_element(["ul", "li"], displayed=False)
    assert caught.value.args[0].startswith("Найдено более одного элемента с селектором ")
    assert text_of(page.get_element(["#second", "li"])) == "four"


@pytest.mark.parametrize("selector, step", [
    (["#first", "li", "span.price"], "'span.price'"),
    (["#first", "span"], "'span'"),
    (["body", "#first", "li", "span"], "'span'"),
    (["#none", "li"], "'#none'"),
    (["ul", ("#x",), "li"], "('#x',)"),
])
def test_a_step_that_finds_nothing_fails_after_the_wait(page, selector, step):
    for search in (page.composite_selector, lambda s, **wait: page.get_element(s, False, **wait)):
        start = time.monotonic()
        with pytest.raises(errors.SelectorError) as caught:
            search(selector, wait_timeout=0.5)
        assert time.monotonic() - start >= 0.5
        assert caught.value.args == ("Элемент с составного селектора %s не найден" % step,)


# A step the browser cannot parse is named as invalid at once, wherever it
# stands and whichever search meets it.
@pytest.mark.parametrize("selector, step, locator", [
    (["#first", "css::li["], "'css::li['", "css selector, li["),
    (["css::ul[", "li"], "'css::ul['", "css selector, ul["),
    (["tag::ul", "xpath::.//li["], "'xpath::.//li['", "xpath, .//li["),
    (["body", "#first", "li", "xpath::.["], "'xpath::.['", "xpath, .["),
], ids=["last", "first", "driver", "fourth"])
def test_an_invalid_step_fails_at_once(page, selector, step, locator):
    for search in (page.composite_selector, page.get_elements, page.get_element):
        start = time.monotonic()
        with pytest.raises(errors.SelectorError) as caught:
            search(selector, wait_timeout=5)
        assert time.monotonic() - start < 4
        assert caught.value.args == ("Неверный селектор %s" % step, locator)


def test_one_step_and_no_step(page):
    assert texts(page.composite_selector([".item"])) == ["four", "one", "three", "two"]
    with pytest.raises(TimeoutException) as caught:
        page.composite_selector(["#none"], wait_timeout=0.3)
    assert caught.value.msg == "Элемент с селектором '#none' не найден"
    with pytest.raises(ValueError):
        page.composite_selector([])


@pytest.mark.parametrize("selector", [["body", "#hidden"], ["tag::body", "#hidden"]],
                         ids=["page", "driver"])
def test_a_state_wait_over_the_composite_result(page, selector):
    # A match that never becomes displayed is named with the state waited for.
    for search in (page.get_elements, page.get_element):
        with pytest.raises(TimeoutException) as caught:
            search(selector, displayed=True, enabled=False, wait_timeout=0.3)
        assert caught.value.msg == "Элемент с селектором %r найден, но не стал видимым" % (selector,)
    with pytest.raises(errors.SelectorError):
        page.get_elements(["#first", "span"], displayed=True, wait_timeout=0.3)


@pytest.mark.parametrize("selector", [["#later", "li.late"], ["css::ol", "tag::li"]], ids=["page", "driver"])
def test_a_state_wait_over_an_empty_composite_searches_again(page, selector):
    # The last step matches only once the page has added it, 0.5 s after
    # the load.
    [late] = page.get_elements(selector, displayed=True, wait_timeout=5)
    assert text_of(late) == "late bold"
    with pytest.raises(errors.SelectorError) as caught:
        page.get_elements(["#first", "span"], displayed=True, wait_timeout=0.3)
    assert caught.value.args == ("Элемент с составного селектора 'span' не найден",)


@pytest.mark.parametrize("selector, found", [
    (["#host", ".deep"], ["deep"]),
    (["#host", "deep"], ["deep"]),
    (["#host", "css::#inner", "span"], ["deep"]),
    (["tag::div", "css::.deep"], ["deep"]),
    (["#first", "text::four"], None),
    (["#first", "//li[text()='four']"], ["four"]),
], ids=["css", "text", "three-steps", "driver", "text-inside", "xpath-as-written"])
def test_later_steps_inside_shadow_roots_and_parents(page, selector, found):
    # None: the last step finds nothing there.
    for search in (lambda: page.get_elements(selector, enabled=False, wait_timeout=0.3),
                   lambda: page.composite_selector(selector, wait_timeout=0.3)):
        if found is None:
            with pytest.raises(errors.SelectorError):
                search()
        else:
            assert texts(search()) == found


def test_absence(page):
    assert page.is_not_element(["#nothing"]) == []
    assert page.is_not_element(["#leaving"], wait_timeout=5) == []
    assert page.is_not_element(["#save", "#nothing", "css[3]::li"], 0.5) == ["#save", "css[3]::li"]
    assert page.is_not_element([["#host", ".deep"]], 0.3) == [["#host", ".deep"]]
    # A composite is gone once a step of it finds nothing, a missing host too.
    assert page.is_not_element([["#host", ".gone"], ["#no-host", ".deep"], ["#first", "four"]]) == []
    assert page.is_not_element([["#first", "two"]], 0.3) == [["#first", "two"]]


# An invalid selector is no absent element: the check fails at once naming it.
@pytest.mark.parametrize("selector, told", [
    ("xpath:://li[", ("Неверный селектор 'xpath:://li['", "xpath, //li[")),
    (["#first", "css::li["], ("Неверный селектор 'css::li['", "css selector, li[")),
], ids=["text", "composite"])
def test_absence_of_an_invalid_selector_fails_at_once(page, selector, told):
    start = time.monotonic()
    with pytest.raises(errors.SelectorError) as caught:
        page.is_not_element([selector], 5)
    assert time.monotonic() - start < 4
    assert caught.value.args == told


def test_absence_refuses_bad_selectors_and_restores_the_implicit_wait(page):
    page._driver.implicitly_wait(1.5)
    try:
        with pytest.raises(errors.SelectorError):
            page.is_not_element(["#save", 5])
        assert page._driver.timeouts.implicit_wait == 1.5
        assert page.is_not_element(["#nothing"], 0.3) == []
        assert page._driver.timeouts.implicit_wait == 1.5
    finally:
        page._driver.implicitly_wait(0)
