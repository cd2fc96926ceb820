"""The selector language: one text becomes (index, strategy, value)."""
import pytest
from selenium.webdriver.common.by import By

import browsers
import errors


def contained(text):
    return "//*[contains(normalize-space(text()), normalize-space('%s'))]" % text


def exact(text):
    return "//*[normalize-space(text()) = normalize-space('%s')]" % text


def placeholder(text):
    return "//*[normalize-space(@placeholder)=normalize-space('%s')]" % text


@pytest.mark.parametrize("text, locator", [
    ("id::main", (None, By.ID, "main")),
    ("id::main ", (None, By.ID, "main ")),
    ("  id::main", (None, By.ID, "main")),
    ("id:: main", (None, By.ID, " main")),
    ("name::q", (None, By.NAME, "q")),
    ("xpath:://tr", (None, By.XPATH, "//tr")),
    ("class::btn", (None, By.CLASS_NAME, "btn")),
    ("css::li.item", (None, By.CSS_SELECTOR, "li.item")),
    ("link::Home", (None, By.LINK_TEXT, "Home")),
    ("plink::Ho", (None, By.PARTIAL_LINK_TEXT, "Ho")),
    ("tag::li", (None, By.TAG_NAME, "li")),
    ("pht::Search", (None, By.XPATH, placeholder("Search"))),
    ("text::Log in", (None, By.XPATH, exact("Log in"))),
    ("ID::main", (None, By.XPATH, contained("ID::main"))),
    ("css[2]::li.item", (1, By.CSS_SELECTOR, "li.item")),
    ("[3]::Save", (2, By.XPATH, contained("Save"))),
    ("xpath[1]:://tr", (0, By.XPATH, "//tr")),
    ("id[0]::x", (-1, By.ID, "x")),
    ("id[ 2 ]::x", (1, By.ID, "x")),
    ("foo[2]::bar", (1, By.XPATH, contained("foo::bar"))),
    ("//div[2]/span", (None, By.XPATH, "//div[2]/span")),
    ("(//a)[2]", (None, By.XPATH, "(//a)[2]")),
    ("./span", (None, By.XPATH, "./span")),
    ("../p", (None, By.XPATH, "../p")),
    ("*/b", (None, By.XPATH, "*/b")),
    (" //ul/li ", (None, By.XPATH, " //ul/li ")),
    ("*", (None, By.CSS_SELECTOR, "*")),
    ("*.x", (None, By.CSS_SELECTOR, "*.x")),
    (".btn", (None, By.CSS_SELECTOR, ".btn")),
    ("#main", (None, By.CSS_SELECTOR, "#main")),
    ("[name='q']", (None, By.CSS_SELECTOR, "[name='q']")),
    ("input[type=text]", (None, By.CSS_SELECTOR, "input[type=text]")),
    ("ul > li", (None, By.CSS_SELECTOR, "ul > li")),
    ("a:hover", (None, By.CSS_SELECTOR, "a:hover")),
    ("h1.title", (None, By.CSS_SELECTOR, "h1.title")),
    ("div.box#main", (None, By.XPATH, contained("div.box#main"))),
    ("div span", (None, By.XPATH, contained("div span"))),
    ("Login", (None, By.XPATH, contained("Login"))),
    ("Title", (None, By.XPATH, contained("Title"))),
    ("title", (None, By.CSS_SELECTOR, "title")),
    ("form", (None, By.CSS_SELECTOR, "form")),
    ("label", (None, By.CSS_SELECTOR, "label")),
    ("time", (None, By.CSS_SELECTOR, "time")),
    ("frame", (None, By.XPATH, contained("frame"))),
    ("scope::users/admin", (None, By.XPATH, contained("scope::users/admin"))),
    # Texts with apostrophes still make XPath the browser accepts.
    ("text::Don't save", (None, By.XPATH,
                          "//*[normalize-space(text()) = normalize-space(\"Don't save\")]")),
    ("It's \"here\"", (None, By.XPATH,
                       "//*[contains(normalize-space(text()), normalize-space("
                       "concat('It', \"'\", 's \"here\"')))]")),
])
def test_locators(text, locator):
    assert browsers.get_str_locator(text) == locator
    assert browsers.get_str_locator(selector=text) == locator


@pytest.mark.parametrize("text", ["", "   ", "\t\n", "[2]::", "[2]::  ", "\u2003"])
def test_empty_selector(text):
    with pytest.raises(errors.SelectorError) as caught:
        browsers.get_str_locator(text)
    assert str(caught.value) == "Селектор не определён"


@pytest.mark.parametrize("text", ["id[x]::a", "id[1][2]::a", "id1]::a", "a[href]::before",
                                  "[]::a"])
def test_malformed_index_is_a_value_error(text):
    with pytest.raises(ValueError):
        browsers.get_str_locator(text)


@pytest.mark.parametrize("text, result", [
    ("css[2]::li.item", (1, "css::li.item")),
    ("[3]::Save", (2, "Save")),
    ("xpath[1]:://tr", (0, "xpath:://tr")),
    ("id[0]::x", (-1, "id::x")),
    ("foo[2]::bar", (1, "foo::bar")),
    ("//ul/li", (None, "//ul/li")),
    ("a[1]::b]::c", (0, "a::b]::c")),
])
def test_index_form(text, result):
    assert browsers.sep_idx_selector(text) == result


@pytest.mark.parametrize("text, css", [
    ("input[type=text]", True), ("ul > li", True), ("a:hover", True), ("h1.title", True),
    ("div", True), (" div ", True), ("div span", False), ("div.box#main", False),
    ("DIV", False), ("frameset", True), ("slot", False),
])
def test_is_css(text, css):
    assert browsers.is_css(text) is css


def test_the_parser_takes_texts_only():
    with pytest.raises((TypeError, AttributeError)):
        browsers.get_str_locator(5)


def test_apostrophes_reach_the_browser_as_valid_xpath(page):
    page.run_js("document.body.innerHTML = arguments[0]",
                "<p>Don't save</p><p>say \"it's\"</p><input placeholder=\"l'email\">")
    driver = page.get_driver()
    for text in ["text::Don't save", "say \"it's\"", "pht::l'email"]:
        _, strategy, value = browsers.get_str_locator(text)
        assert len(driver.find_elements(strategy, value)) == 1, text
