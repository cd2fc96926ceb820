"""Searches and reads on a real page that re-renders its list, attributes
read as the element holds them, and the cost of a pass over many elements in
WebDriver commands."""
import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By

from support.location_site import session, settings  # noqa: F401
from support.webserver import WebServer

# The list is rebuilt with innerHTML every 30 ms for 2 s, then stays: every
# element found early is soon replaced by a copy.
RERENDER = """<html><body><ul id="r"></ul><script>
  var start = Date.now(), round = 0;
  function render() {
    round += 1;
    var last = Date.now() - start > 2000;
    document.getElementById('r').innerHTML =
      '<li>a' + (last ? '' : round) + '</li><li>b</li><li>c</li>';
    if (!last) setTimeout(render, 30);
  }
  render();
</script></body></html>"""

FORM = """<html><body>
<input id="name">
<input id="full" class="big" title="Full name" name="full" style="color: red" lang="en"
       value="written" placeholder="Name" type="text">
<input id="box" type="checkbox" checked required>
<textarea id="area">inside</textarea>
<a id="link" href="/next">next</a>
<button id="off" disabled>off</button>
</body></html>"""

# Elements of every kind the state probes and reads must answer for as the
# client's own calls do.
VARIED = """<html><head><style>.tinted { color: #0f0; background-color: #00f8 }</style></head><body>
<div id="a" class="tinted" style="float: left; border: 1px solid blue">text <b>bold</b></div>
<fieldset disabled><legend><input id="in-legend"></legend><input id="in-set"><button>b</button></fieldset>
<select disabled><option>1</option></select>
<select><optgroup disabled><option>2</option></optgroup><option disabled>3</option><option selected>4</option></select>
<input disabled value="x"><textarea>t</textarea><progress value="0.5"></progress>
<div style="display: none">hidden</div><span style="visibility: hidden">invisible</span>
<p style="opacity: 0">clear</p><svg><circle r="3"></circle></svg>
</body></html>"""

LIST = "<html><body><ul>%s</ul></body></html>" % "".join("<li>%d</li>" % i for i in range(200))


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": RERENDER, "/form": FORM, "/varied": VARIED, "/list": LIST})
    yield server
    server.stop()


def load(session, site, path):  # noqa: F811
    session.frame()
    session._driver.get(site.url(path))
    return session


@pytest.mark.parametrize("displayed", [False, True])
def test_a_search_over_a_rerendered_list_starts_again(session, site, displayed):  # noqa: F811
    load(session, site, "/")
    found = session.get_elements("css::#r li", displayed=displayed, wait_timeout=8)
    assert len(found) == 3 and None not in found


def test_reads_over_a_rerendered_list_start_again(session, site):  # noqa: F811
    load(session, site, "/")
    values = session.elements_properti("css::#r li", None, False, 8)
    assert len(values) == 3 and values[1:] == ["b", "c"]
    load(session, site, "/")
    assert session.element_properti("css::#r li:nth-child(2)", None, True, 8) == ["b"]


def test_a_check_over_a_rerendered_list_sees_the_final_values(session, site):  # noqa: F811
    import dsl
    load(session, site, "/")
    check = dsl.ALL("css::#r li", timeout=8) == ["a", "b", "c"]
    assert check(session) is True


def test_searches_that_keep_meeting_replaced_elements_are_spaced(session, site, settings):  # noqa: F811
    load(session, site, "/form")
    settings.WAIT_FREQUENCY = 0.25
    searches = []
    original = type(session).get_element

    def get_element(self, selector, *args, **kwargs):
        element = original(self, selector, *args, **kwargs)
        searches.append(selector)
        self._driver.execute_script(
            "var old = document.querySelector('#area'); old.replaceWith(old.cloneNode(true));")
        return element
    session.get_element = get_element.__get__(session)
    try:
        with pytest.raises(StaleElementReferenceException):
            session.element_properti("#area", "value", wait_timeout=1)
    finally:
        del session.get_element
    # One search, then one after each pause of the second it may take.
    assert 2 <= len(searches) <= 6


@pytest.mark.parametrize("selector, name, expected", [
    ("#name", "class", None),
    ("#name", "title", None),
    ("#name", "name", None),
    ("#name", "style", None),
    ("#name", "lang", None),
    ("#name", "placeholder", None),
    ("#name", "type", None),
    ("#link", "title", None),
    ("#name", "value", ""),
    ("#full", "class", "big"),
    ("#full", "title", "Full name"),
    ("#full", "name", "full"),
    ("#full", "lang", "en"),
    ("#full", "placeholder", "Name"),
    ("#full", "type", "text"),
    ("#full", "value", "written"),
    ("#box", "checked", "true"),
    ("#box", "required", "true"),
    ("#box", "disabled", None),
    ("#area", "value", "inside"),
])
def test_an_attribute_reads_as_the_element_holds_it(session, site, selector, name, expected):  # noqa: F811
    load(session, site, "/form")
    assert session.element_properti(selector, "attr::" + name, False) == [expected]
    assert session.elements_properti(selector, "attr::" + name, False) == [expected]
    # A disabled control is read by the single search, which does not wait
    # for it to be enabled.
    assert session.element_properti("#off", "attr::disabled", False) == ["true"]


def test_an_attribute_present_reads_as_the_client_reads_it(session, site):  # noqa: F811
    load(session, site, "/form")
    for selector, name in (("#full", "style"), ("#link", "href"), ("#full", "id")):
        element = session._driver.find_element(By.CSS_SELECTOR, selector)
        assert session.element_properti(selector, "attr::" + name) == [element.get_attribute(name)]


def test_the_value_of_a_form_field_is_its_current_value(session, site):  # noqa: F811
    load(session, site, "/form")
    for selector in ("#name", "#full", "#area"):
        session._driver.find_element(By.CSS_SELECTOR, selector).send_keys(" typed")
    assert session.element_properti("#name", "attr::value") == [" typed"]
    assert session.element_properti("#full", "attr::value") == ["written typed"]
    assert session.elements_properti("css::#area", "attr::value") == ["inside typed"]


def test_a_missing_attribute_is_gone_for_the_absence_check(session, site):  # noqa: F811
    import dsl
    import errors
    load(session, site, "/form")
    dsl.NOT("#name", "class", timeout=1)(session)
    with pytest.raises(errors.Failed):
        dsl.ONE("#name", "attr::class", timeout=1)(session)
    with pytest.raises(errors.Failed):
        dsl.NOT("#full", "class", timeout=0.5)(session)


STATES = [(False, True), (True, False), (True, True)]


@pytest.mark.parametrize("displayed, enabled", STATES)
def test_states_of_many_elements_answer_as_the_client(session, site, displayed, enabled):  # noqa: F811
    load(session, site, "/varied")
    elements = session._driver.find_elements(By.CSS_SELECTOR, "body *")

    def holds(el):
        return (not enabled or el.is_enabled()) and (not displayed or el.is_displayed())
    expected = [el if holds(el) else None for el in elements]
    assert None in expected and any(expected)
    got = session.get_elements("css::body *", displayed=displayed, enabled=enabled, wait_timeout=0.3)
    assert got == expected


@pytest.mark.parametrize("spec", [
    "textContent", "className", "tagName", "childElementCount", "nonexistent", "disabled",
    "css::color", "css::background-color", "css::display", "css::float", "css::border",
    "css::cssFloat", "css::backgroundColor", "css::nonsense", "css::opacity",
    "attr::class", "attr::style", "attr::disabled", "attr::value", "attr::selected",
])
def test_reads_of_many_elements_answer_as_the_client(session, site, spec):  # noqa: F811
    import browsers
    load(session, site, "/varied")
    elements = session._driver.find_elements(By.CSS_SELECTOR, "body *")
    how, name = browsers.get_property_method(spec)

    def read(el):
        if how != "get_attribute":
            return getattr(el, how)(name)
        field = name == "value" and el.tag_name.lower() in ("input", "textarea", "select")
        return el.get_attribute(name) if field or el.get_dom_attribute(name) is not None else None
    # The read waits for each element to be enabled: a disabled one is None.
    expected = [read(el) if el.is_enabled() else None for el in elements]
    assert session.elements_properti("css::body *", spec, False, 0.3) == expected


def test_the_property_by_tag_of_many_elements(session, site):  # noqa: F811
    import browsers
    load(session, site, "/varied")
    elements = session._driver.find_elements(By.CSS_SELECTOR, "body *")
    expected = [el.get_property(browsers.default_properti(el)) if el.is_enabled() else None
                for el in elements]
    assert session.elements_properti("css::body *", None, False, 0.3) == expected


class Commands:
    """Counts the WebDriver commands a session sends."""

    def __init__(self, session):
        self.driver = session._driver
        self.sent = []

    def __enter__(self):
        original = type(self.driver).execute

        def execute(driver, command, params=None):
            self.sent.append(command)
            return original(driver, command, params)
        self.driver.execute = execute.__get__(self.driver)
        return self

    def __exit__(self, *exc):
        del self.driver.execute


def test_a_pass_over_many_elements_costs_a_few_commands(session, site):  # noqa: F811
    import dsl
    load(session, site, "/list")
    count, every = dsl.COUNT("css::li"), dsl.ALL("css::li")
    with Commands(session) as commands:
        count(session)
        every(session)
    assert count.get_data() == 200
    assert every.get_data() == [str(i) for i in range(200)]
    assert len(commands.sent) <= 6
    with Commands(session) as commands:
        assert (dsl.COUNT("css::li", timeout=2) == 200)(session) is True
        assert (dsl.ALL("css::li", displayed=True, timeout=2)[5] == "5")(session) is True
    assert len(commands.sent) <= 6
