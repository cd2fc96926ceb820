"""Locator resolution and the wait conditions, on a real page: shadow-root
paths, scope references, refused values, located and state conditions and
the typed-value condition."""
import pytest
from selenium.common.exceptions import NoSuchElementException
from selenium.webdriver.common.by import By

import browsers
import errors
import grammel
from support.location_site import page, session, settings, site, text_of  # noqa: F401


def test_a_text_is_searched_from_the_driver(page):
    assert browsers.get_locator("id::save", page) == [(page._driver, (None, By.ID, "save"))]
    assert browsers.get_locator(["id::save"], page) == [(page._driver, (None, By.ID, "save"))]


def test_a_shadow_root_path(page):
    [(root, locator)] = browsers.get_locator(["css[5]::#host", "css[1]::.deep"], page)
    assert locator == (0, By.CSS_SELECTOR, ".deep")
    assert text_of(root.find_element(By.CSS_SELECTOR, ".deep")) == "deep"
    from support.grammel_fakes import Named
    expression = Named("V", ["#host"]) + [".deep"]
    assert text_of(page.get_element(expression)) == "deep"


def test_scope_references(page):
    grammel.SCOPE("where")["box"] = "css::#plain"
    assert browsers.get_locator("  scope::where/box", page)[0][1] == (None, By.CSS_SELECTOR, "#plain")
    # Inside a list the text is not a reference.
    assert browsers.get_locator(["scope::where/box"], page)[0][1][1] == By.XPATH
    with pytest.raises(ValueError):
        browsers.get_locator("scope::where/nothing", page)


@pytest.mark.parametrize("value, shown", [([], "[]"), ((), "()"), (None, "None"), (7, "7")])
def test_refused_values(page, value, shown):
    with pytest.raises(errors.SelectorError) as caught:
        browsers.get_locator(value, page)
    assert caught.value.args == ("Неверный тип селектора - " + shown,)


def test_a_missing_shadow_host_fails_at_once(page):
    with pytest.raises(NoSuchElementException):
        browsers.get_locator(["#no-host", ".deep"], page)


def test_located_condition(page):
    driver = page._driver
    locator = (By.CSS_SELECTOR, ".item")
    assert [text_of(e) for e in browsers.wait_all_elements_located(locator)(driver)] == \
        ["one", "two", "three", "four"]
    assert [text_of(e) for e in browsers.wait_all_elements_located(locator, -1)(driver=driver)] == ["four"]
    assert browsers.wait_all_elements_located(locator, 4)(driver) is False
    assert browsers.wait_all_elements_located((By.ID, "none"))(driver) == []
    predicate = browsers.wait_all_elements_located(locator)
    assert predicate.__name__ == "_predicate"


def test_state_condition(page):
    save, hidden, off = (page.get_element(s, displayed=False) for s in ("#save", "#hidden", "#off"))
    assert browsers.wait_element(save, False, True)(None) is save
    with pytest.raises(NoSuchElementException):
        browsers.wait_element(hidden, False, True)(None)
    with pytest.raises(NoSuchElementException):
        browsers.wait_element(off, True, True)(None)
    with pytest.raises(NoSuchElementException):
        browsers.wait_element(save, False, False)(None)
    assert browsers.wait_element((save, [save]), True, True)(None) == (save, [save])
    assert browsers.wait_element([], True, True)(None) == []
    looped = []
    looped.append(looped)
    with pytest.raises(RecursionError):
        browsers.wait_element(looped, True, True)(None)


def test_typed_value_condition(page):
    field, area, plain = (page.get_element(s) for s in ("#q", "#area", "#plain"))
    assert browsers.value_in_element(field, "ab")(None) is True
    assert browsers.value_in_element(field, "AB")(None) is False
    assert browsers.value_in_element(area, "typed text")(None) is True
    # A div has no value: it reads as empty.
    assert browsers.value_in_element(plain, "")(None) is True
    assert browsers.value_in_element(plain, "x")(None) is False
    page._driver.refresh()
    assert browsers.value_in_element(field, "ab")(driver=None) is False  # stale
