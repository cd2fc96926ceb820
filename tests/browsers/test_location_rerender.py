"""Searches and reads on a real page that re-renders its list, attributes
read as the element holds them, and the cost of a pass over many elements in
WebDriver commands."""
import pytest
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By

from support.location_site import session, settings  # noqa: F401
from support.webserver import WebServer

# The list is rebuilt with innerHTML every 30 ms for 2 s, then stays: every
# element found early is soon replaced by a copy. The first item's text
# ends with the round number until the last round.
REBUILT = """<html><body><ul id="r"></ul><script>
  var start = Date.now(), round = 0;
  function render() {
    round += 1;
    var last = Date.now() - start > 2000;
    document.getElementById('r').innerHTML = '%s' + (last ? '' : round) + '%s';
    if (!last) setTimeout(render, 30);
  }
  render();
</script></body></html>"""
RERENDER = REBUILT % ("<li>a", "</li><li>b</li><li>c</li>")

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

# The cases the client's visibility atom decides on, each beside its
# neighbours: a probe of many elements must answer each as the client's
# is_displayed() does.
VISIBILITY = """<html><body>
<div style="display: none"><p>in display none</p><span><b>deeper</b></span></div>
<div style="visibility: hidden"><p>in hidden</p><p style="visibility: visible">visible again</p></div>
<div style="opacity: 0"><p>in clear</p></div><p style="opacity: 0.01">faint</p>
<div style="width: 0; height: 0"></div>
<div style="width: 0; height: 0; overflow: hidden"><p>clipped by a zero box</p></div>
<div style="width: 0; height: 0"><p>spills from a zero box</p></div>
<div style="height: 20px; overflow: hidden"><p style="margin-top: 60px">below the clip</p><p>x</p></div>
<div style="position: relative; width: 50px; height: 20px; overflow: hidden">
  <p style="position: absolute; left: 80px; margin: 0">right of the clip</p></div>
<select><option>shown option</option><optgroup label="g"><option>grouped</option></optgroup></select>
<select style="display: none"><option>hidden option</option></select>
<img width="10" height="10" usemap="#m" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
<map name="m"><area shape="rect" coords="0,0,5,5" href="#a"></map>
<map name="unused"><area shape="rect" coords="0,0,5,5" href="#b"></map>
<input type="hidden" value="h"><input value="shown"><noscript>no script</noscript>
<p hidden>hidden attribute</p>
<details><summary>closed summary</summary><p>closed content</p></details>
<details open><summary>open summary</summary><p>open content</p></details>
<div id="host"><span>slotted</span><b slot="nowhere">not slotted</b></div>
<div id="bare-host"><span>no slot at all</span></div>
<div style="position: absolute; left: -500px; top: 0">off to the left</div>
<div style="transform: scale(0)">scaled away</div><span></span><br>
<svg width="10" height="10"><circle r="3"></circle><rect width="0" height="0"></rect></svg>
<script>
  document.getElementById('host').attachShadow({mode: 'open'}).innerHTML = '<slot></slot>';
  document.getElementById('bare-host').attachShadow({mode: 'open'}).innerHTML = '<i>own</i>';
</script>
</body></html>"""

# A list of links, a tenth of them hidden, for every selector form.
FORMS = "<html><body><input placeholder='Name' name='who'><ul>%s</ul></body></html>" % "".join(
    "<li class='row' name='row'%s><a id='a%d' href='#%d'>go %d</a></li>"
    % (" style='display: none'" if i % 10 == 3 else "", i, i, i) for i in range(120))

# The FORMS list rebuilt: the first link's text settles on "go a" only at
# the end (the script's own text holds neither text).
RERENDER_FORMS = REBUILT % (
    '<li class="row" name="row"><a href="#a">go\\x20a',
    '</a></li><li class="row" name="row"><a href="#b">go\\x20b</a></li>')


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": RERENDER, "/form": FORM, "/varied": VARIED, "/list": LIST,
                        "/visibility": VISIBILITY, "/forms": FORMS, "/rerender-forms": RERENDER_FORMS})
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
        with pytest.raises(TimeoutException, match="'#area' заменён страницей каждый раз"):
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
        # A field's value, and checked and selected, are read in their
        # current state, as the client reads them (the first option of a
        # select is selected without the attribute).
        field = name == "value" and el.tag_name.lower() in ("input", "textarea", "select")
        state = name in ("checked", "selected")
        return (el.get_attribute(name) if field or state or el.get_dom_attribute(name) is not None
                else None)
    # A read asks for no enabled state: a disabled element is read too.
    assert any(not el.is_enabled() for el in elements)
    expected = [read(el) for el in elements]
    assert session.elements_properti("css::body *", spec, False, 0.3) == expected


def test_the_property_by_tag_of_many_elements(session, site):  # noqa: F811
    import browsers
    load(session, site, "/varied")
    elements = session._driver.find_elements(By.CSS_SELECTOR, "body *")
    expected = [el.get_property(browsers.default_properti(el)) for el in elements]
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


class Scripts(Commands):
    """Keeps the arguments of every page script a session runs."""

    def __enter__(self):
        original = type(self.driver).execute

        def execute(driver, command, params=None):
            self.sent.append(command)
            if command in ("w3cExecuteScript", "executeScript"):
                self.arguments.append(repr((params or {}).get("args")))
            return original(driver, command, params)
        self.arguments = []
        self.driver.execute = execute.__get__(self.driver)
        return self

    def handed_elements(self):
        return any("element-6066-11e4-a52f-4a5dc8ae2c99" in a or "WebElement" in a
                   for a in self.arguments)


# A CSS selector or an XPath, bare or with its prefix, and with an index.
PAGE_SEARCHED = [
    ("css::li", By.CSS_SELECTOR, "li", None),
    ("li", By.CSS_SELECTOR, "li", None),
    ("li:nth-child(odd)", By.CSS_SELECTOR, "li:nth-child(odd)", None),
    ("xpath:://li", By.XPATH, "//li", None),
    ("//li[position() > 150]", By.XPATH, "//li[position() > 150]", None),
    ("(//ul/li)", By.XPATH, "(//ul/li)", None),
    ("css[3]::li", By.CSS_SELECTOR, "li", 2),
    ("xpath[200]:://li", By.XPATH, "//li", 199),
]


@pytest.mark.parametrize("selector, by, value, index", PAGE_SEARCHED)
def test_a_css_or_xpath_list_is_searched_in_the_page(session, site, selector, by, value,
                                                     index):  # noqa: F811
    import dsl
    load(session, site, "/list")
    expected = session._driver.find_elements(by, value)
    if index is not None:
        expected = [expected[index]]
    with Scripts(session) as scripts:
        found = session.get_elements(selector, displayed=True, wait_timeout=2)
        values = session.elements_properti(selector, None, True, 2)
        count = dsl.COUNT(selector)
        count(session)
    assert found == expected and [el.id for el in found] == [el.id for el in expected]
    assert values == [el.text for el in expected]
    assert count.get_data() == len(expected)
    assert not scripts.handed_elements()
    assert len(scripts.sent) <= 4


# Every other form of a selector text, with an index too.
OTHER_FORMS = [
    "text::go 3", "go 1", "pht::Name", "id::a5", "name::row", "class::row", "tag::a", "tag::LI",
    "link::go 7", "plink::go 1", "scope::forms/links", "scope::forms/rows", "text[1]::go 3",
    "tag[5]::a", "plink[0]::go 1", "class[120]::row",
]


def driver_search(session, selector):
    """What the driver's own search finds for a selector text."""
    import browsers
    import grammel
    if selector.startswith("scope::"):
        selector = grammel.scop_selector(selector)
    index, by, value = browsers.get_str_locator(selector)
    found = session._driver.find_elements(by, value)
    return found if index is None else [found[index]]


@pytest.fixture
def scoped():
    import grammel
    grammel.SCOPE("forms")["links"] = "plink::go 2"
    grammel.SCOPE("forms")["rows"] = "css::li.row"
    yield


@pytest.mark.parametrize("selector", OTHER_FORMS)
def test_other_selector_forms_are_searched_in_the_page(session, site, scoped, selector):  # noqa: F811
    import browsers
    import dsl
    load(session, site, "/forms")
    expected = driver_search(session, selector)
    assert expected
    with Scripts(session) as scripts:
        found = session.get_elements(selector, wait_timeout=2)
        values = session.elements_properti(selector, None, False, 2)
        count = dsl.COUNT(selector, displayed=False)
        count(session)
    assert found == expected and [el.id for el in found] == [el.id for el in expected]
    assert values == [el.get_property(browsers.default_properti(el)) for el in expected]
    assert count.get_data() == len(expected)
    assert not scripts.handed_elements()
    assert len(scripts.sent) <= 6
    shown = [el if el.is_displayed() else None for el in expected]
    assert session.get_elements(selector, displayed=True, wait_timeout=0.3) == shown


@pytest.mark.parametrize("selector", ["tag::*", "xpath:://li/@class", "link::nothing", "tag::none"])
def test_a_form_the_page_cannot_answer_keeps_the_drivers_answer(session, site, selector):  # noqa: F811
    from selenium.common.exceptions import InvalidSelectorException, TimeoutException
    import browsers
    import errors
    load(session, site, "/forms")
    try:
        expected = session._driver.find_elements(*browsers.get_str_locator(selector)[1:])
    except InvalidSelectorException:
        expected = None
    if expected:
        assert session.get_elements(selector, wait_timeout=0.3) == expected
    else:
        with pytest.raises((TimeoutException, errors.SelectorError)):
            session.get_elements(selector, wait_timeout=0.3)


RERENDERED_FORMS = [
    ("text::go b", ["go b"]), ("go a", ["go a"]), ("link::go a", ["go a"]),
    ("plink::go", ["go a", "go b"]), ("tag::a", ["go a", "go b"]), ("class::row", ["go a", "go b"]),
    ("name::row", ["go a", "go b"]), ("scope::forms/rows", ["go a", "go b"]),
    ("xpath:://ul[@id='r']/li", ["go a", "go b"]), (["css::#r", "li.row", "a"], ["go a", "go b"]),
]


@pytest.mark.parametrize("selector, final", RERENDERED_FORMS, ids=repr)
def test_every_form_over_a_rerendered_list_sees_the_final_values(session, site, scoped, selector,
                                                                  final):  # noqa: F811
    import dsl
    load(session, site, "/rerender-forms")
    found = session.get_elements(selector, displayed=True, wait_timeout=8)
    assert len(found) == len(final) and None not in found
    load(session, site, "/rerender-forms")
    assert (dsl.ALL(selector, timeout=8) == final)(session) is True
    assert (dsl.COUNT(selector, timeout=8) == len(final))(session) is True


def test_visible_states_of_many_elements_answer_as_the_client(session, site):  # noqa: F811
    load(session, site, "/visibility")
    elements = session._driver.find_elements(By.CSS_SELECTOR, "body *")
    expected = [el if el.is_displayed() else None for el in elements]
    shown = sum(1 for el in expected if el is not None)
    assert 10 < shown < len(expected) - 10
    assert session.get_elements("css::body *", displayed=True, enabled=False,
                                wait_timeout=0.3) == expected
    for number, (el, state) in enumerate(zip(elements, expected), 1):
        one = session.get_elements("css[%d]::body *" % number, displayed=True, enabled=False,
                                   wait_timeout=0.1)
        assert one == [state], el.get_attribute("outerHTML")


def test_a_match_not_yet_in_its_state_is_waited_for(session, site):  # noqa: F811
    load(session, site, "/list")
    session._driver.execute_script(
        "var li = document.querySelectorAll('li')[7]; li.style.display = 'none';"
        "setTimeout(function () { li.style.display = ''; }, 400);")
    values = session.elements_properti("css::li", None, True, 5)
    assert values == [str(i) for i in range(200)]
    session._driver.execute_script("document.querySelectorAll('li')[9].style.display = 'none';")
    found = session.get_elements("css::li", displayed=True, wait_timeout=0.3)
    assert found[9] is None and found[8] is not None and len(found) == 200
    assert session.elements_properti("css::li", None, True, 0.3)[8:11] == ["8", None, "10"]


@pytest.mark.parametrize("displayed, enabled", STATES)
def test_states_of_each_element_searched_in_the_page_answer_as_the_client(
        session, site, displayed, enabled):  # noqa: F811
    load(session, site, "/varied")
    elements = session._driver.find_elements(By.CSS_SELECTOR, "body *")
    for number, el in enumerate(elements, 1):
        holds = (not enabled or el.is_enabled()) and (not displayed or el.is_displayed())
        got = session.get_elements("css[%d]::body *" % number, displayed=displayed, enabled=enabled,
                                   wait_timeout=0.2)
        assert got == [el if holds else None], el.get_attribute("outerHTML")


@pytest.mark.parametrize("spec", [
    None, "textContent", "className", "tagName", "nonexistent", "disabled", "css::color",
    "css::background-color", "css::float", "css::cssFloat", "css::opacity", "attr::class",
    "attr::style", "attr::disabled", "attr::value", "attr::selected",
])
def test_reads_of_elements_searched_in_the_page_answer_as_the_client(session, site, spec):  # noqa: F811
    import browsers
    load(session, site, "/varied")
    selector = "body *:not(:disabled)"
    elements = session._driver.find_elements(By.CSS_SELECTOR, selector)
    assert all(el.is_enabled() for el in elements)
    how, name = browsers.get_property_method(spec) if spec else (None, None)

    def read(el):
        if how is None:
            return el.get_property(browsers.default_properti(el))
        if how != "get_attribute":
            return getattr(el, how)(name)
        # A field's value, and checked and selected, are read in their
        # current state, as the client reads them (the first option of a
        # select is selected without the attribute).
        field = name == "value" and el.tag_name.lower() in ("input", "textarea", "select")
        state = name in ("checked", "selected")
        return (el.get_attribute(name) if field or state or el.get_dom_attribute(name) is not None
                else None)
    expected = [read(el) for el in elements]
    with Scripts(session) as scripts:
        assert session.elements_properti("css::" + selector, spec, False, 0.3) == expected
    assert not scripts.handed_elements()


@pytest.mark.parametrize("selector", ["css::li[", "xpath:://li[", "xpath:://li/text()", "(//li/text())"])
def test_a_selector_the_driver_refuses_fails_as_before(session, site, selector):  # noqa: F811
    import errors
    load(session, site, "/list")
    with pytest.raises(errors.SelectorError):
        session.get_elements(selector, wait_timeout=0.3)
    with pytest.raises(errors.SelectorError):
        session.elements_properti(selector, None, False, 0.3)


@pytest.mark.parametrize("selector", ["css::#none", "//none", "css[300]::li", "css[0]::#none"])
def test_a_page_search_that_finds_nothing_times_out_as_the_driver(session, site, selector):  # noqa: F811
    from selenium.common.exceptions import TimeoutException
    load(session, site, "/list")
    with pytest.raises(TimeoutException, match="Элемент с селектором '.*' не найден"):
        session.get_elements(selector, wait_timeout=0.3)


# Composite selectors of every step form, with the driver's composite search
# (`composite_selector`) as the reference on the same page.
COMPOSITES = [
    ["css::ul", "li.row", "a"],
    ["css::ul", "css::li"],
    ("//ul", "text::go 3"),
    ["css::li.row", ".//a[contains(., '1')]"],
    ["css::ul", "css[2]::li", "a"],
    ["class::row", "css[0]::a"],
    ["css::ul", "id::a5"],
    ["scope::forms/rows", "go 1"],
    ["name::row", "pht::Name"],
    ["css::ul", "css::nothing"],
    ["css::ul", "li", "css::nothing"],
    ["css::nothing", "li"],
    ["css::ul", "li", "a", "xpath::./@href"],
    ["css::ul", "li[", "a"],
    ["class::row", "tag::a"],
]


def outcome(call):
    try:
        return call()
    except Exception as error:  # the type is the answer
        return type(error)


@pytest.mark.parametrize("selector", COMPOSITES, ids=repr)
def test_a_composite_selector_answers_as_the_drivers_search(session, site, scoped, selector):  # noqa: F811
    import browsers
    load(session, site, "/forms")
    expected = outcome(lambda: session.composite_selector(selector, wait_timeout=0.3))
    with Scripts(session) as scripts:
        found = outcome(lambda: session.get_elements(selector, enabled=False, wait_timeout=0.3))
    assert found == expected
    if isinstance(expected, tuple) and expected and "tag::a" not in selector:
        assert not scripts.handed_elements() and len(scripts.sent) == 1
        values = session.elements_properti(selector, None, False, 0.3)
        assert values == [el.get_property(browsers.default_properti(el)) for el in expected]
    # Hidden items among the matches, or none found: the whole list waits.
    shown = outcome(lambda: session.get_elements(selector, displayed=True, wait_timeout=0.3))
    if isinstance(expected, tuple) and expected and all(el.is_displayed() for el in expected):
        assert shown == expected
    elif isinstance(expected, tuple):
        from selenium.common.exceptions import TimeoutException
        assert shown is TimeoutException
