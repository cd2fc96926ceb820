"""Selector texts that sit on the edges of the grammar: white space around
prefixes and index forms, marks inside values, texts that look like CSS."""
import pytest
from selenium.webdriver.common.by import By

import browsers


def contained(text):
    return "//*[contains(normalize-space(text()), normalize-space('%s'))]" % text


@pytest.mark.parametrize("text, locator", [
    ("\tid::x\n", (None, By.ID, "x\n")),
    ("id::", (None, By.ID, "")),
    ("id::a::b", (None, By.ID, "a::b")),
    ("[1]::id::x", (0, By.ID, "x")),
    ("css[2]::a]::b", (1, By.CSS_SELECTOR, "a]::b")),
    ("id[+3]::x", (2, By.ID, "x")),
    ("  css[2]::li", (1, By.CSS_SELECTOR, "li")),
    ("[name='q'] ", (None, By.CSS_SELECTOR, "[name='q'] ")),
    ("[x", (None, By.XPATH, contained("[x"))),
    ("#", (None, By.CSS_SELECTOR, "#")),
    ("..foo", (None, By.XPATH, "..foo")),
    ("label: Name", (None, By.CSS_SELECTOR, "label: Name")),
    ("Note: x", (None, By.XPATH, contained("Note: x"))),
    ("50% off", (None, By.XPATH, contained("50% off"))),
    ("%s", (None, By.XPATH, contained("%s"))),
    ("plink::link::x", (None, By.PARTIAL_LINK_TEXT, "link::x")),
])
def test_edge_texts(text, locator):
    assert browsers.get_str_locator(text) == locator


@pytest.mark.parametrize("text", ["id::a]::b", "a[b]c[2]::x", "id[2.0]::x"])
def test_edge_index_forms_are_value_errors(text):
    with pytest.raises(ValueError):
        browsers.get_str_locator(text)


@pytest.mark.parametrize("value", [5, None, b"id::x", ["id::x"]])
def test_only_texts_are_parsed(value):
    with pytest.raises((TypeError, AttributeError)):
        browsers.get_str_locator(value)
