"""Shadow-root paths (`SP`) in every command that takes a selector, and the
later steps of a composite selector searched inside the matches of the
step before, run as the engine runs commands in a real headless Chromium
on a page of web components with open shadow roots."""
import pytest

from dsl import (ALL, ANY, ASSERT, CLEAR, CLICK, COUNT, DATA, DATA_ATTR, DND, DOUBLE_CLICK, HEIGHT, HOVER,
                 KEY, MOUSE_MENU, NOT, ONE, POS_X, POS_Y, SCREENSHOT, SCROLL, SP, WIDTH)
from support.location_site import session, settings  # noqa: F401
from support.shadow_events import LISTENERS, events
from support.webserver import WebServer

# The document's listeners log the event's innermost target (its first
# element on the composed path), so an element inside a shadow root logs
# by its own id. The widget stands below a tall block: SCROLL has to move.
WIDGETS = """<html><head><title>Widgets</title></head><body style="margin: 0">
<pre id="log"></pre>
<div id="spacer" style="height: 1500px"></div>
<my-widget id="w"></my-widget>
<label>Toggle All Input</label> <span id="all-outside">All</span>
<ul class="filters"><li><a id="all">All</a></li><li><a id="active">Active</a></li>
  <li><input id="search" placeholder="Find"></li></ul>
<input id="outside" placeholder="Find">
""" + LISTENERS + """<script>
customElements.define('inner-box', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<input class="x" id="x" value="kept">';
  }
});
customElements.define('my-widget', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML =
      '<button class="b" id="b" style="width: 90px; height: 30px">Press</button>' +
      '<inner-box></inner-box><span id="hid" style="display: none">hidden</span>' +
      '<div id="src" style="width: 40px; height: 40px; background: red">src</div>' +
      '<div id="dst" style="width: 40px; height: 40px; background: blue">dst</div>';
  }
});
</script>
</body></html>"""

# The widget's shadow content is rendered only a while after the page has
# loaded, as components that fetch their data first do.
LATE = """<html><body><late-widget></late-widget><script>
customElements.define('late-widget', class extends HTMLElement {
  constructor() {
    super();
    var root = this.attachShadow({mode: 'open'});
    setTimeout(function () {
      root.innerHTML = '<button class="b">Late</button><input class="x" value="late">';
    }, 600);
  }
});
</script></body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": WIDGETS, "/late": LATE})
    yield server
    server.stop()


@pytest.fixture
def page(session, site, settings):  # noqa: F811
    settings.WAIT_TIMEOUT = 2.0
    settings.WAIT_FREQUENCY = 0.05
    session.frame()
    session._driver.get(site.url("/"))
    return session


def in_shadow(browser, script):
    """What a script reads inside the widget's shadow roots."""
    return browser._driver.execute_script(
        "var w = document.getElementById('w').shadowRoot;"
        "var x = w.querySelector('inner-box').shadowRoot.getElementById('x');" + script)


BUTTON = ("css::my-widget", "css::button")
FIELD = ("css::my-widget", "css::inner-box", "css::.x")


def scrolled(browser):
    return browser._driver.execute_script("return window.scrollY") > 0


# Each command with an SP path, and what the page shows when it reached the
# element at the end of the path.
SHADOW_COMMANDS = [
    ("COUNT", lambda: ASSERT(COUNT(SP(*BUTTON)) == 1), None),
    ("ONE", lambda: ASSERT(ONE(SP(*BUTTON)) == "Press"), None),
    ("ONE-value", lambda: ASSERT(ONE(SP(*FIELD), "value") == "kept"), None),
    ("ALL", lambda: ASSERT(ALL(SP(*BUTTON)) == ["Press"]), None),
    ("ANY", lambda: ASSERT(ANY(SP(*BUTTON)) == "Press"), None),
    ("NOT-absent", lambda: NOT(SP("css::my-widget", "css::.gone")), None),
    ("NOT-no-host", lambda: NOT(SP("css::no-widget", "css::button")), None),
    ("NOT-attr", lambda: NOT(SP(*BUTTON), "disabled"), None),
    ("CLICK", lambda: CLICK(SP(*BUTTON)), lambda b: "click:b" in events(b)),
    ("DOUBLE_CLICK", lambda: DOUBLE_CLICK(SP(*BUTTON)), lambda b: "dblclick:b" in events(b)),
    ("HOVER", lambda: HOVER(SP(*BUTTON)), lambda b: "mouseover:b" in events(b)),
    ("MOUSE_MENU", lambda: MOUSE_MENU(SP(*BUTTON)), lambda b: "contextmenu:b" in events(b)),
    ("DATA", lambda: DATA(SP(*FIELD), "typed"), lambda b: in_shadow(b, "return x.value") == "typed"),
    ("DATA_ATTR", lambda: DATA_ATTR(SP(*FIELD), "data-x", "9"),
     lambda b: in_shadow(b, "return x.getAttribute('data-x')") == "9"),
    ("KEY", lambda: KEY(SP(*FIELD), "q"), lambda b: "keydown:x:q" in events(b)),
    ("CLEAR", lambda: CLEAR(SP(*FIELD)), lambda b: in_shadow(b, "return x.value") == ""),
    ("SCROLL", lambda: SCROLL(SP(*BUTTON)), scrolled),
    ("SCREENSHOT", lambda: SCREENSHOT(SP(*BUTTON)), None),
    ("WIDTH", lambda: ASSERT(WIDTH(SP(*BUTTON)) == 90), None),
    ("HEIGHT", lambda: ASSERT(HEIGHT(SP(*BUTTON)) == 30), None),
    ("POS_X", lambda: ASSERT(POS_X(SP(*BUTTON)) == 0), None),
    ("POS_Y", lambda: ASSERT(POS_Y(SP(*BUTTON)) > 1400), None),
    ("DND", lambda: DND(SP("css::my-widget", "css::#src"), SP("css::my-widget", "css::#dst")),
     lambda b: "drop:src->dst" in events(b)),
]


@pytest.mark.parametrize("make, seen", [row[1:] for row in SHADOW_COMMANDS],
                         ids=[row[0] for row in SHADOW_COMMANDS])
def test_every_command_reaches_the_element_at_the_end_of_a_shadow_path(page, record, make, seen):
    r = record(make(), page)
    assert (r.status, r.message) == ("PASSED", "")
    if seen:
        assert seen(page)


# Path steps of other forms: the text forms inside a shadow root (searched
# in the page), a host by tag (searched by the driver from each element), an
# index, and a plain list, which leads through shadow roots as an SP does.
PATH_FORMS = [
    ("text", SP("css::my-widget", "text::Press"), "Press"),
    ("bare-text", SP("css::my-widget", "Pre"), "Press"),
    ("index", SP("css::my-widget", "css[2]::div"), "dst"),
    ("tag-host", SP("tag::my-widget", "css::inner-box", "css::.x"), "kept"),
    ("tag-host-text", SP("tag::my-widget", "text::Press"), "Press"),
    ("list", ["css::my-widget", "css::inner-box", "css::input"], "kept"),
]


@pytest.mark.parametrize("selector, value", [row[1:] for row in PATH_FORMS],
                         ids=[row[0] for row in PATH_FORMS])
def test_steps_of_every_form_along_a_shadow_path(page, record, selector, value):
    r = record(ASSERT(ONE(selector) == value), page)
    assert (r.status, r.message) == ("PASSED", "")


LATE_BUTTON = ("css::late-widget", "css::button")
LATE_FIELD = ("css::late-widget", "css::.x")

# The path is waited for as the command waits: within the configured wait,
# or within the command's own when it is given one longer than that.
LATE_COMMANDS = [
    ("default wait", 3.0, lambda: ASSERT(ONE(SP(*LATE_BUTTON)) == "Late")),
    ("ONE", 0.2, lambda: ASSERT(ONE(SP(*LATE_BUTTON), timeout=5) == "Late")),
    ("COUNT", 0.2, lambda: ASSERT(COUNT(SP(*LATE_BUTTON), timeout=5) == 1)),
    ("ALL", 0.2, lambda: ASSERT(ALL(SP(*LATE_BUTTON), timeout=5) == ["Late"])),
    ("NOT-attr", 0.2, lambda: NOT(SP(*LATE_BUTTON), "disabled", timeout=5)),
    ("CLICK", 0.2, lambda: CLICK(SP(*LATE_BUTTON), timeout=5)),
    ("DATA", 0.2, lambda: DATA(SP(*LATE_FIELD), "typed", timeout=5)),
    ("SCROLL", 0.2, lambda: SCROLL(SP(*LATE_BUTTON), timeout=5)),
    ("WIDTH", 0.2, lambda: ASSERT(WIDTH(SP(*LATE_BUTTON), timeout=5) > 0)),
    ("DND", 0.2, lambda: DND(SP(*LATE_BUTTON), SP(*LATE_FIELD), timeout=5)),
]


@pytest.mark.parametrize("wait, make", [row[1:] for row in LATE_COMMANDS],
                         ids=[row[0] for row in LATE_COMMANDS])
def test_a_shadow_path_waits_for_content_rendered_late(session, site, settings, record,  # noqa: F811
                                                      wait, make):
    settings.WAIT_TIMEOUT = wait
    settings.WAIT_FREQUENCY = 0.05
    session.frame()
    session._driver.get(site.url("/late"))
    r = record(make(), session)
    assert (r.status, r.message) == ("PASSED", "")


# A path to nothing, and one whose end is found but never shown.
@pytest.mark.parametrize("make, said", [
    (lambda: CLICK(SP("css::my-widget", "css::.missing")), "не найден"),
    (lambda: DATA(SP("css::my-widget", "css::inner-box", "css::.missing"), "typed"), "не найден"),
    (lambda: CLICK(SP("css::my-widget", "css::.hidden")),
     "Элемент с селектором ['css::my-widget', 'css::.hidden'] найден, но не стал видимым"),
], ids=["CLICK", "DATA", "hidden"])
def test_a_shadow_path_whose_end_is_not_reached_names_it(page, record, make, said):
    page._driver.execute_script(
        "document.getElementById('w').shadowRoot.getElementById('hid').className = 'hidden'")
    r = record(make(), page)
    assert r.status != "PASSED" and said in r.message
    assert ".missing" in r.message or ".hidden" in r.message


def test_not_waits_for_the_element_of_a_shadow_path_to_go(page, record):
    r = record(NOT(SP(*BUTTON), timeout=0.5), page)
    assert r.status == "FAILED" and "Элементы найдены!" in r.message
    r = record(NOT(SP(*BUTTON), "style", timeout=0.5), page)
    assert r.status == "FAILED" and "Атрибут элемента не удалён!" in r.message
    page._driver.execute_script(
        "setTimeout(function () {"
        " document.getElementById('w').shadowRoot.getElementById('b').remove(); }, 300)")
    assert record(NOT(SP(*BUTTON)), page).status == "PASSED"


# A later step of every form the system turns into an XPath is searched
# inside the matches of the step before; one the tester wrote keeps its
# meaning. The page holds the text "All" (alone and in a longer text) and the
# placeholder "Find" both outside and inside the list.
COMPOSITE_STEPS = [
    ("text", [".filters", "text::All"], 1),
    ("bare-text", [".filters", "All"], 1),
    ("placeholder", [".filters", "pht::Find"], 1),
    ("tester-xpath", [".filters", "//*[contains(text(), 'All')]"], 3),
    ("relative-xpath", [".filters", ".//*[contains(text(), 'All')]"], 1),
    ("css", [".filters", "a"], 2),
    ("after-two-steps", ["ul", "li", "All"], 1),
]


@pytest.mark.parametrize("selector, count", [row[1:] for row in COMPOSITE_STEPS],
                         ids=[row[0] for row in COMPOSITE_STEPS])
def test_a_later_composite_step_is_searched_inside_the_step_before(page, record, selector, count):
    r = record(ASSERT(COUNT(selector) == count), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert len(page.composite_selector(selector)) == count


def test_a_click_on_a_composite_text_step(page, record):
    r = record(CLICK([".filters", "All"]), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert events(page) == ["click:all"]


LAUNCHED = '''
from dsl import *

TEST["shadow paths through the launcher"](
    URL("/"),
    ASSERT(COUNT(SP("css::my-widget", "css::button")) == 1),
    CLICK(SP("css::my-widget", "css::button")),
    DATA(SP("css::my-widget", "css::inner-box", "css::.x"), "typed"),
    ASSERT(ONE(SP("css::my-widget", "css::inner-box", "css::.x"), "value") == "typed"),
    ASSERT(COUNT([".filters", "All"]) == 1),
    CLICK([".filters", "All"]),
    ASSERT(JS("return document.getElementById('log').textContent.indexOf('click:all') >= 0") == True),
)
'''

LAUNCHED_MISSING = '''
from dsl import *

TEST["a shadow path to nothing"](
    URL("/"),
    CLICK(SP("css::my-widget", "css::.missing")),
)
'''

# A configured wait far shorter than the widget takes to render: the
# commands' own waits are what reach its content.
LAUNCHED_OWN_WAIT = '''
from dsl import *

TEST["shadow paths within the commands' own waits"](
    URL("/late"),
    CLICK(SP("css::late-widget", "css::button"), timeout=10),
)
'''


def launch(tessaly_home, site, folder, wait):
    import subprocess
    return subprocess.run(
        [str(tessaly_home / "launcher"), "-T", "HEADLESS", "-P", "BASE_URL=" + site.base_url,
         "-P", "WAIT_TIMEOUT=%s" % wait, str(folder)],
        capture_output=True, text=True, timeout=240)


@pytest.mark.parametrize("script, wait, code, status, said", [
    (LAUNCHED, 2, 0, "PASSED", None),
    (LAUNCHED_MISSING, 2, 1, None, "Элемент с составного селектора 'css::.missing' не найден"),
    (LAUNCHED_OWN_WAIT, 0.2, 0, "PASSED", None),
], ids=["passes", "names-what-is-missing", "own-waits"])
def test_shadow_paths_and_composites_through_the_launcher(tessaly_home, site, tmp_path,
                                                         script, wait, code, status, said):
    from support.run_output import summary
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "widgets_test.py").write_text(script)
    proc = launch(tessaly_home, site, folder, wait)
    out = proc.stdout + proc.stderr
    assert proc.returncode == code, out
    [(_, seen, _)] = summary(proc.stdout)[2]
    assert seen == status if status else seen != "PASSED", out
    if said:
        assert said in out
