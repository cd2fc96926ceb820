"""The single search of an action made in the page: the match and its state
in one page script per poll, with the answers and errors of the driver's
own search. The driver's path is what an expression selector still takes
(the page cannot read one), so each case is run both ways and compared."""
import pytest
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException

import errors
from support.grammel_fakes import Named
from support.webdriver_commands import commands

PAGE = """<html><head><title>Поиск</title></head><body>
<button id='shown'>Shown</button>
<button id='hidden' style='display:none'>Hidden</button>
<button id='off' disabled>Off</button>
<button class='dup'>A</button><button class='dup'>B</button>
<div id='holder'><button id='swapped' style='display:none'>old</button></div>
<script>
setTimeout(function() {
  var b = document.createElement('button');
  b.id = 'late'; b.textContent = 'Late';
  document.body.appendChild(b);
}, 600);
setTimeout(function() {
  // Re-rendered: the hidden element is replaced by a shown one.
  document.getElementById('holder').innerHTML = "<button id='swapped'>new</button>";
}, 600);
setTimeout(function() {
  document.getElementById('hidden2').style.display = '';
}, 600);
</script>
<button id='hidden2' style='display:none'>Hidden, then shown</button>
</body></html>"""

FORMS = {
    "css": lambda name: "#" + name,
    "css::": lambda name: "css::#" + name,
    "id::": lambda name: "id::" + name,
    "xpath": lambda name: "//*[@id='%s']" % name,
    "xpath::": lambda name: "xpath:://*[@id='%s']" % name,
}

# (element, displayed, enabled, wait): what the search is asked.
CASES = {
    "shown": ("shown", True, True, 2),
    "no state asked": ("hidden", False, False, 2),
    "hidden": ("hidden", True, False, 0.5),
    "disabled": ("off", False, True, 0.5),
    "disabled, not asked": ("off", True, False, 2),
    "missing": ("nothing", True, False, 0.5),
    "appearing late": ("late", True, True, 5),
    "shown late": ("hidden2", True, False, 5),
    "re-rendered": ("swapped", True, False, 5),
}


@pytest.fixture
def search_page(page, web_server):
    server = web_server({"/search": PAGE})

    def fresh():
        page.get_driver().get(server.url("/search"))
        return page
    return fresh


def expression(text):
    """The selector `text` as an expression of a lazy value, which takes the
    driver's path. The value reads the text's first character: a value that
    reads "" is waited for until the wait's time-out."""
    return Named("V", text[:1]) + text[1:]


def outcome(page, selector, displayed, enabled, wait):
    """The text of the element found, or the error's class and message."""
    try:
        element = page.get_element(selector, displayed=displayed, enabled=enabled,
                                   wait_timeout=wait)
    except (TimeoutException, errors.SelectorError, StaleElementReferenceException) as e:
        text = e.msg if isinstance(e, TimeoutException) else e.args[0]
        return type(e), str(text).replace(repr(selector), "<selector>")
    return element.get_property("textContent")


@pytest.mark.parametrize("form", list(FORMS))
@pytest.mark.parametrize("case", list(CASES))
def test_the_page_search_answers_as_the_drivers_path(search_page, form, case):
    name, displayed, enabled, wait = CASES[case]
    text = FORMS[form](name)
    by_page = outcome(search_page(), text, displayed, enabled, wait)
    if case == "re-rendered":
        # A replaced match starts a text selector's search over; the
        # driver's path does not restart an expression, so nothing to
        # compare with.
        assert by_page == "new"
        return
    by_driver = outcome(search_page(), expression(text), displayed, enabled, wait)
    assert by_page == by_driver
    if case == "missing":
        assert by_page == (TimeoutException, "Элемент с селектором <selector> не найден")
    if case in ("hidden", "disabled"):
        # A match found but never in its state is named with the state.
        state = "видимым" if displayed else "доступным"
        assert by_page == (TimeoutException,
                           "Элемент с селектором <selector> найден, но не стал " + state)


@pytest.mark.parametrize("form", list(FORMS))
def test_several_matches_are_refused_as_before(search_page, form):
    text = {"css": ".dup", "css::": "css::.dup", "id::": "class::dup",
            "xpath": "//button[@class='dup']", "xpath::": "xpath:://button[@class='dup']"}[form]
    by_page = outcome(search_page(), text, True, True, 1)
    assert by_page == outcome(search_page(), expression(text), True, True, 1)
    assert by_page == (errors.SelectorError,
                       "Найдено более одного элемента с селектором <selector>")


@pytest.mark.parametrize("displayed, enabled", [(True, True), (True, False), (False, True)])
def test_a_match_in_its_state_takes_one_page_script(search_page, displayed, enabled):
    page = search_page()
    with commands(page) as sent:
        element = page.get_element("#shown", displayed=displayed, enabled=enabled)
    assert element.get_property("textContent") == "Shown"
    assert sent == ["w3cExecuteScript"]


def test_a_form_the_page_cannot_search_keeps_the_drivers_path(search_page):
    page = search_page()
    with commands(page) as sent:
        element = page.get_element(expression("#shown"), displayed=True, enabled=True)
    assert element.get_property("textContent") == "Shown"
    assert sent[:2] == ["findElements", "isElementEnabled"]
