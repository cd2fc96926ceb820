"""Widgets that slot their light content next to a shadow copy of it, and
fields that the page draws again when they get the focus, through the
commands as the engine runs them in a real headless Chromium."""
import subprocess
import time

import pytest

from dsl import ALL, ANY, ASSERT, CLEAR, CLICK, COUNT, DATA, DND, HEIGHT, KEY, NOT, ONE, SP, WIDTH
from support.location_site import page_loader, session, settings  # noqa: F401
from support.run_output import summary
from support.webserver import WebServer

# The document logs the innermost target of a click (its first element on
# the composed path), so a button inside a shadow root logs by its own id.
LOG = """<pre id="log"></pre><script>
document.addEventListener('click', function (e) {
  document.getElementById('log').textContent += 'click:' + (e.composedPath()[0].id || '?') + '\\n';
});
</script>"""

# A widget whose shadow root holds a button of the class its light child has,
# and slots the light child beside it; and a tree of hosts inside hosts with
# no light children at all.
SLOTTED = """<html><body>%s
<my-w><button class="b" id="light">light</button></my-w>
<t-app></t-app>
<script>
function widget(name, html) {
  customElements.define(name, class extends HTMLElement {
    constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML = html; }
  });
}
widget('my-w', '<button class="b" id="shadow">shadow</button><slot></slot>');
widget('t-app', '<t-list></t-list>');
widget('t-list', '<t-item></t-item><t-item></t-item><t-item></t-item>');
widget('t-item', '<li>item</li>');
</script></body></html>""" % LOG

# Two widgets found by one step: one with a light child, one without.
PAIR = """<html><body>%s
<my-w id="full"><button class="b" id="light">light</button></my-w>
<my-w id="bare"></my-w>
<script>
customElements.define('my-w', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<button class="b" id="shadow">shadow</button><slot></slot>';
  }
});
</script></body></html>""" % LOG

# A path through hosts and elements that are none: the host holds a wrapper
# with a widget in it, and a pair of a widget and a plain paragraph of one
# class; each widget's shadow root holds a button beside the slot of its
# light content.
MIXED = """<html><body>%s
<h-a></h-a>
<script>
function widget(name, html) {
  customElements.define(name, class extends HTMLElement {
    constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML = html; }
  });
}
widget('h-a', '<div class="wrap"><my-w></my-w></div>' +
  '<div class="pair"><my-w class="w"><button class="b" id="light">light</button></my-w>' +
  '<p class="w"><button class="b" id="plain">plain</button></p></div>');
widget('my-w', '<button class="b" id="inner">inner</button><slot></slot>');
</script></body></html>""" % LOG

# A paragraph with a button beside an element that the page draws again
# all the time: the driver's search meets that one gone from the page.
SIBLING = """<html><body>%s
<div id="pair"><p class="w"><button class="b" id="plain">plain</button></p><span class="w" id="again"></span></div>
<script>
setInterval(function () {
  var fresh = document.createElement('span');
  fresh.className = 'w';
  fresh.id = 'again';
  document.getElementById('again').replaceWith(fresh);
}, 1);
</script></body></html>""" % LOG

# The field is drawn again the first time it gets the focus, as a template
# library redraws an item it puts into editing: the focus handler replaces
# the input with a fresh one and focuses that. The fresh field logs the keys
# it gets.
REDRAWN = """<html><body>
<div id="box"><input class="edit" value="old"></div>
<pre id="keys"></pre>
<script>
var box = document.getElementById('box');
box.querySelector('input').addEventListener('focus', function (e) {
  var fresh = document.createElement('input');
  fresh.className = 'edit';
  fresh.value = e.target.value;
  fresh.addEventListener('keydown', function (k) {
    document.getElementById('keys').textContent += k.key + '\\n';
  });
  box.replaceChild(fresh, e.target);
  fresh.focus();
});
</script></body></html>"""


# Items inside shadow roots, each host slotting its light content: two hosts
# of a list (one with a light item of its own, which a shadow path never
# reaches), a host whose shadow root holds two more of them, and sections of
# which two are hosts of a list and one has items among its descendants.
ITEMS = """<html><body>
<l-host data-n="3"><li>light</li></l-host>
<l-host data-n="2"></l-host>
<o-host></o-host>
<section data-n="3"><li>light</li></section>
<section data-n="2"></section>
<section><li>plain</li><li>plain</li></section>
<script>
function fill(host) {
  var html = '';
  for (var i = 0; i < Number(host.dataset.n); i++) html += '<li>item</li>';
  host.attachShadow({mode: 'open'}).innerHTML = '<ul>' + html + '</ul><slot></slot>';
}
customElements.define('l-host', class extends HTMLElement {
  connectedCallback() { if (!this.shadowRoot) fill(this); }
});
customElements.define('o-host', class extends HTMLElement {
  connectedCallback() {
    if (this.shadowRoot) return;
    this.attachShadow({mode: 'open'}).innerHTML =
      '<l-host data-n="4"></l-host><l-host data-n="1"></l-host>';
  }
});
document.querySelectorAll('section[data-n]').forEach(fill);
</script></body></html>"""

# Content the page draws again without pause (every timer turn): in a
# widget's shadow root, or in a plain element. For `?settle=MS` it stops
# after MS ms with the value 8 in place; before that the value counts, so a
# check waiting for 8 reads again and again while the element is replaced
# under it. Clicks on the button are logged in #o; typed text goes into the
# input as long as it stays.
STORM = """<html><body><div id="o"></div><div id="w"></div>
<ul id="list"></ul>
<script>
var settle = +(new URLSearchParams(location.search).get('settle') || 0), start = Date.now(), n = 0;
function settled() { return settle && Date.now() - start > settle; }
function html(done) {
  var v = done ? 8 : ++n % 7;
  return '<span id="v">' + v + '</span><button id="b" style="width: 100px">B</button><input id="live">';
}
function wire(root) {
  root.querySelector('#b').onclick = function () { document.getElementById('o').textContent = 'clicked'; };
}
customElements.define('r-host', class extends HTMLElement {
  constructor() { super(); this.attachShadow({mode: 'open'}); }
});
var host = document.createElement('r-host');
document.body.appendChild(host);
var w = document.getElementById('w'), list = document.getElementById('list');
function draw(done) {
  var text = html(done);
  host.shadowRoot.innerHTML = text; wire(host.shadowRoot);
  w.innerHTML = text; wire(w);
  list.innerHTML = '<li>Item 1</li><li>Item 2</li><li>Item 3</li>';
}
draw(false);
var timer = setInterval(function () {
  var done = settled();
  draw(done);
  if (done) clearInterval(timer);
}, 0);
</script></body></html>"""

# An input the page draws again every 400 ms, its typed text lost with it.
LIVE = """<html><body><div id="w"><input id="live"></div>
<script>
setInterval(function () { document.getElementById('w').innerHTML = '<input id="live">'; }, 400);
</script></body></html>"""

# A field drawn again once, on its first input event, with its value and
# the focus kept (the caret at the end): in the light DOM and inside a
# widget's shadow root.
ONCE = """<html><body>
<div id="once"><input class="typed" value="old"></div>
<x-once></x-once>
<div id="masked"><input class="phone" value="12"></div>
<div id="masked-once"><input class="phone" value="12"></div>
<script>
// A phone mask: the digits, a dash after the third.
function masked(field) {
  field.addEventListener('input', function (e) {
    var d = e.target.value.replace(/\\D/g, '');
    e.target.value = d.length > 3 ? d.slice(0, 3) + '-' + d.slice(3) : d;
  });
  return field;
}
masked(document.querySelector('#masked input'));
masked(document.querySelector('#masked-once input'));
function redrawnOnce(box) {
  box.querySelector('input').addEventListener('input', function (e) {
    var fresh = document.createElement('input');
    fresh.className = 'typed';
    fresh.value = e.target.value;
    box.replaceChild(fresh, e.target);
    fresh.focus();
    fresh.setSelectionRange(fresh.value.length, fresh.value.length);
  }, {once: true});
}
customElements.define('x-once', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<div class="box"><input class="typed" value="old"></div>';
    redrawnOnce(this.shadowRoot.querySelector('div'));
  }
});
redrawnOnce(document.getElementById('once'));
document.querySelector('#masked-once input').addEventListener('input', function (e) {
  var fresh = masked(document.createElement('input'));
  fresh.className = 'phone';
  fresh.value = e.target.value;
  e.target.replaceWith(fresh);
  fresh.focus();
  fresh.setSelectionRange(fresh.value.length, fresh.value.length);
}, {once: true});
</script></body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": SLOTTED, "/pair": PAIR, "/mixed": MIXED, "/redrawn": REDRAWN,
                        "/sibling": SIBLING, "/items": ITEMS, "/storm": STORM, "/live": LIVE,
                        "/once": ONCE})
    yield server
    server.stop()


@pytest.fixture
def load(session, site, settings):  # noqa: F811
    return page_loader(session, site, settings)


def clicks(browser):
    text = browser._driver.execute_script("return document.getElementById('log').textContent")
    return [line for line in text.split("\n") if line]


# The page's script searches steps of the css:: form, the driver's search
# those of the tag:: form: both give the same answers.
FORMS = ["css", "tag"]

# What a step after the widget finds: its light child where it has one (as
# the driver's own search from the host finds it), the shadow button after a
# shadow path's host; and the items of a tree of hosts without light children.
READS = [
    ("composite-count", lambda f: ASSERT(COUNT([f + "::my-w", "css::button.b"]) == 1)),
    ("composite-one", lambda f: ASSERT(ONE([f + "::my-w", "css::button.b"]) == "light")),
    ("composite-last", lambda f: ASSERT(ONE([f + "::my-w", "css[0]::button"]) == "light")),
    ("composite-text", lambda f: ASSERT(ONE([f + "::my-w", "text::light"]) == "light")),
    ("path-count", lambda f: ASSERT(COUNT(SP(f + "::my-w", "css::button.b")) == 1)),
    ("path-one", lambda f: ASSERT(ONE(SP(f + "::my-w", "css::button")) == "shadow")),
    ("path-absent", lambda f: NOT(SP(f + "::my-w", "text::light"))),
    ("nested-hosts", lambda f: ASSERT(COUNT([f + "::t-app", "css::t-list", "css::t-item", "css::li"]) == 3)),
]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("make", [row[1] for row in READS], ids=[row[0] for row in READS])
def test_a_step_after_a_widget_with_light_children(load, record, form, make):
    page = load("/")
    r = record(make(form), page)
    assert (r.status, r.message) == ("PASSED", "")


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("selector, clicked", [
    (lambda f: SP(f + "::my-w", "css::button.b"), "click:shadow"),
    (lambda f: [f + "::my-w", "css::button.b"], "click:light"),
], ids=["path", "composite"])
def test_a_click_after_a_widget_with_light_children(load, record, form, selector, clicked):
    page = load("/")
    r = record(CLICK(selector(form)), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert clicks(page) == [clicked]


@pytest.mark.parametrize("form", FORMS)
def test_each_parent_of_a_step_decides_on_its_own(load, form):
    # The widget with a light child gives that child, the bare one its
    # shadow button.
    page = load("/pair")
    found = page.get_elements([form + "::my-w", "css::button.b"], displayed=False, enabled=False)
    assert sorted(el.get_attribute("id") for el in found) == ["light", "shadow"]


# A shadow path through elements that are no hosts: after a host only its
# shadow root is searched, after any other element its descendants. A NOT
# fails while the element is there and passes where the path truly ends in
# nothing (the wrapper's descendants end at the widget: its button is in the
# widget's shadow root). The first step of the tag:: form sends the whole
# search down the driver's path.
def host(f):
    return f + "::h-a"


def box(f):
    return {"css": "css::#box", "tag": "tag::div"}[f]


def through(f, *steps):
    return SP(host(f), *steps)


def beside_redrawn(f):
    return SP({"css": "css::#pair", "tag": "tag::div"}[f], "css::.w", "css::button.b")


INNER = ["css::div.wrap", "css::my-w", "css::button.b"]
PAIRED = ["css::div.pair", "css::.w", "css::button.b"]
NOT_FOUND = ("FAILED", "Элементы найдены!")
MIXED_PATHS = [
    ("one", "/mixed", lambda f: ASSERT(ONE(through(f, *INNER)) == "inner"), None),
    ("count", "/mixed", lambda f: ASSERT(COUNT(through(f, *INNER)) == 1), None),
    ("not-present", "/mixed", lambda f: NOT(through(f, *INNER), timeout=0.5), NOT_FOUND),
    ("not-gone", "/mixed", lambda f: NOT(through(f, "css::div.wrap", "css::button.b")), None),
    ("text", "/mixed",
     lambda f: ASSERT(ONE(through(f, "css::div.wrap", "css::my-w", "text::inner")) == "inner"), None),
    ("text-after-element", "/mixed",
     lambda f: ASSERT(ONE(through(f, "css::div.pair", "text::plain")) == "plain"), None),
    ("index-after-element", "/mixed",
     lambda f: ASSERT(ONE(through(f, "css::div.pair", "css[0]::button.b")) == "plain"), None),
    ("not-several", "/mixed", lambda f: NOT(through(f, *PAIRED), timeout=0.5), NOT_FOUND),
    ("not-text", "/mixed", lambda f: NOT(through(f, "css::div.pair", "text::plain"), timeout=0.5), NOT_FOUND),
    ("composite-not", "/mixed", lambda f: NOT([host(f)] + INNER, timeout=0.5), NOT_FOUND),
    ("composite-count", "/mixed", lambda f: ASSERT(COUNT([host(f)] + PAIRED) == 2), None),
    ("no-hosts-one", "/redrawn", lambda f: ASSERT(ONE(SP(box(f), "input.edit"), "value") == "old"), None),
    ("no-hosts-count", "/redrawn", lambda f: ASSERT(COUNT(SP(box(f), "input.edit")) == 1), None),
    ("no-hosts-not", "/redrawn", lambda f: NOT(SP(box(f), "input.edit"), timeout=0.5), NOT_FOUND),
    ("no-hosts-not-gone", "/redrawn", lambda f: NOT(SP(box(f), "textarea")), None),
    ("beside-redrawn-one", "/sibling", lambda f: ASSERT(ONE(beside_redrawn(f)) == "plain"), None),
    ("beside-redrawn-count", "/sibling", lambda f: ASSERT(COUNT(beside_redrawn(f)) == 1), None),
    ("beside-redrawn-not", "/sibling", lambda f: NOT(beside_redrawn(f), timeout=0.5), NOT_FOUND),
]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("path, make, failed", [row[1:] for row in MIXED_PATHS],
                         ids=[row[0] for row in MIXED_PATHS])
def test_a_shadow_path_through_elements_that_are_no_hosts(load, record, form, path, make, failed):
    page = load(path)
    r = record(make(form), page)
    assert (r.status, r.message) == (failed or ("PASSED", ""))


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("selector, clicked", [
    (lambda f: through(f, *INNER), "click:inner"),
    (lambda f: through(f, "css::div.pair", "css::p.w", "css::button.b"), "click:plain"),
    (lambda f: [host(f)] + INNER, "click:inner"),
], ids=["path-through-wrapper", "path-through-paragraph", "composite"])
def test_a_click_through_elements_that_are_no_hosts(load, record, form, selector, clicked):
    page = load("/mixed")
    r = record(CLICK(selector(form)), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert clicks(page) == [clicked]


@pytest.mark.parametrize("form", FORMS)
def test_a_shadow_path_step_over_hosts_and_other_elements_at_once(load, form):
    # One step finds the widget and the paragraph: the widget gives its
    # shadow button (never its light one), the paragraph its own button.
    import grammel
    page = load("/mixed")
    path = grammel.ShadowPath([host(form)] + PAIRED)
    found = page.get_elements(path, displayed=False, enabled=False)
    assert sorted(el.get_attribute("id") for el in found) == ["inner", "plain"]
    assert page.is_not_element([path], 0.3) == [path]


# COUNT of a path counts every element that its last step matches, inside
# every parent that the step before found: a shadow path after each host
# only inside its shadow root, after another element among its descendants;
# a composite list among a host's light descendants first. A path whose
# parents are not there counts none. The first step of the tag:: form sends
# the search down the driver's path.
COUNTED = [
    ("one-host", ["%s[1]::l-host"], 3, 1),
    ("two-hosts", ["%s::l-host"], 5, 3),
    ("nested-hosts", ["%s::o-host", "css::l-host"], 5, 5),
    ("hosts-and-element", ["%s::section"], 7, 5),
    ("no-parents", ["%s::no-host"], 0, 0),
    ("no-inner-parents", ["%s::o-host", "css::no-host"], 0, 0),
]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("parents, in_path, in_list", [row[1:] for row in COUNTED],
                         ids=[row[0] for row in COUNTED])
@pytest.mark.parametrize("kind", ["path", "list"])
def test_count_of_a_path_counts_every_match_of_its_last_step(load, record, form, parents, in_path,
                                                             in_list, kind):
    page = load("/items")
    steps = [parents[0] % form] + parents[1:] + ["css::li"]
    selector, count = (SP(*steps), in_path) if kind == "path" else (steps, in_list)
    r = record(ASSERT(COUNT(selector, timeout=0.3) == count), page)
    assert (r.status, r.message) == ("PASSED", "")


# ALL and ANY of a path read every element that its last step matches,
# inside every parent, as COUNT counts them: the items inside the shadow
# roots, and the plain ones among the descendants of a section that is no
# host (never the light items a host slots).
READ_ALL = [
    ("one-host", ["%s[1]::l-host"], ["item"] * 3),
    ("two-hosts", ["%s::l-host"], ["item"] * 5),
    ("nested-hosts", ["%s::o-host", "css::l-host"], ["item"] * 5),
    ("hosts-and-element", ["%s::section"], ["item"] * 5 + ["plain"] * 2),
]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("parents, values", [row[1:] for row in READ_ALL],
                         ids=[row[0] for row in READ_ALL])
@pytest.mark.parametrize("reader", [ALL, ANY], ids=["all", "any"])
def test_all_and_any_of_a_path_read_every_match_of_its_last_step(load, record, form, parents,
                                                                 values, reader):
    page = load("/items")
    pointer = SP(parents[0] % form, *parents[1:], "css::li")
    command = reader(pointer, timeout=0.3)
    r = record(command, page)
    assert (r.status, r.message) == ("PASSED", "")
    assert sorted(command.get_data()) == values
    assert repr(command) == repr(values) and pointer.get_element() is None
    # As a check: every value (ALL) or one of them (ANY) is an item's.
    holds = (all if reader is ALL else any)(value == "item" for value in values)
    r = record(ASSERT(reader(SP(parents[0] % form, *parents[1:], "css::li"), timeout=0.3) ==
                      "item"), page)
    assert r.status == ("PASSED" if holds else "FAILED")


# An element pointer is no step of a composite: the session refuses it, and
# the commands that read every match say so at once, before the pointer
# searches its path (whose several matches would be the error) or the
# search waits out its time, and where the count took the refusal for a step
# that finds nothing and gave 0.
POINTER_STEPS = [
    ("pointer-finding-one", lambda f: [SP(f + "::o-host", "css[1]::l-host"), "css::li"], 0),
    ("pointer-finding-several", lambda f: [f + "::body", SP("css::l-host", "css::li")], 1),
]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("make, at", [row[1:] for row in POINTER_STEPS],
                         ids=[row[0] for row in POINTER_STEPS])
@pytest.mark.parametrize("reader", [COUNT, ALL, ANY, NOT], ids=["count", "all", "any", "not"])
def test_a_pointer_as_a_step_of_a_composite_is_refused_at_once(load, record, form, make, at,
                                                                reader):
    page = load("/items")
    selector = make(form)
    started = time.monotonic()
    r = record(reader(selector, timeout=3), page)
    assert time.monotonic() - started < 2
    assert (r.status, r.message) == ("ERROR", "Неверный тип селектора - %r" % (selector[at],))
    assert selector[at].get_element() is None


# A list that an expression gives leads through hosts and elements that are
# none as a shadow path does: after a host inside its shadow root, after any
# other element among its descendants.
def expression_of(*steps):
    from support.grammel_fakes import Named
    return Named("V", [steps[0]]) + list(steps[1:])


LISTED = [
    ("through-wrapper", ["css::h-a"] + INNER, "inner"),
    ("through-paragraph", ["css::h-a", "css::div.pair", "css::p.w", "css::button.b"], "plain"),
    ("hosts-only", ["css::h-a", "css::my-w", "css::button.b"], "inner"),
]


@pytest.mark.parametrize("steps, found", [row[1:] for row in LISTED], ids=[row[0] for row in LISTED])
def test_a_list_value_leads_through_elements_that_are_no_hosts(load, steps, found):
    import browsers
    page = load("/mixed")
    [(root, (idx, strategy, value))] = browsers.get_locator(steps, page)
    assert [el.get_attribute("id") for el in root.find_elements(strategy, value)] == [found]
    assert page.get_element(expression_of(*steps)).get_attribute("id") == found
    assert [el.get_attribute("id") for el in page.get_elements(expression_of(*steps))] == [found]


def test_a_list_step_that_is_no_selector_is_refused_before_the_absence_wait(load, record):
    # Its error would otherwise read as the step not found, and the NOT pass.
    page = load("/redrawn")
    r = record(NOT(["#box", ["", "input.edit"]], timeout=0.5), page)
    assert r.status != "PASSED" and "Селектор не определён" in r.message


# A field redrawn on its focus: the action starts over on the fresh field
# for every selector that can be searched again; the text in it, the keys
# it got, and what the action's record says.
@pytest.fixture
def scoped():
    import grammel
    grammel.SCOPE("edit")["field"] = ["#box", "input.edit"]
    yield


def field_value(browser):
    return browser._driver.execute_script("return document.querySelector('#box input').value")


def keys_logged(browser):
    return browser._driver.execute_script("return document.getElementById('keys').textContent")


REDRAWN_ACTIONS = [
    ("DATA-composite", lambda: DATA([["#box", "input.edit"]], "abc"), lambda b: field_value(b) == "abc"),
    ("DATA-scope", lambda: DATA(["scope::edit/field"], "abc"), lambda b: field_value(b) == "abc"),
    ("CLEAR-composite", lambda: CLEAR([["#box", "input.edit"]]), lambda b: field_value(b) == ""),
    ("CLEAR-scope", lambda: CLEAR(["scope::edit/field"]), lambda b: field_value(b) == ""),
    ("KEY-composite", lambda: KEY(["#box", "input.edit"], "z"), lambda b: keys_logged(b) == "z\n"),
    ("KEY-scope", lambda: KEY("scope::edit/field", "z"), lambda b: keys_logged(b) == "z\n"),
    ("DATA-text", lambda: DATA("css::#box input.edit", "abc"), lambda b: field_value(b) == "abc"),
]


@pytest.mark.parametrize("make, done", [row[1:] for row in REDRAWN_ACTIONS],
                         ids=[row[0] for row in REDRAWN_ACTIONS])
def test_an_action_starts_over_on_a_field_redrawn_on_its_focus(load, record, scoped, make, done):
    page = load("/redrawn")
    r = record(make(), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert done(page)


# Elements the page replaces while a check reads them or an action acts on
# them: a shadow pointer is found again from its root, a composite from its
# first step, as a selector text is, until the page settles.
SETTLING = [
    ("ONE-path", lambda: ASSERT(ONE(SP("css::r-host", "#v"), timeout=4) == "8")),
    ("ONE-composite-into-shadow", lambda: ASSERT(ONE(["css::r-host", "#v"], timeout=4) == "8")),
    ("ONE-composite", lambda: ASSERT(ONE(["#w", "#v"], timeout=4) == "8")),
    ("ALL-composite", lambda: ASSERT(ALL(["#w", "#v"], timeout=4) == "8")),
    ("ALL-path", lambda: ASSERT(ALL(SP("css::r-host", "#v"), timeout=4) == "8")),
    ("WIDTH-path", lambda: ASSERT(WIDTH(SP("css::r-host", "#b"), timeout=4) == 100)),
    ("HEIGHT-path", lambda: ASSERT(HEIGHT(SP("css::r-host", "#b"), timeout=4) == HEIGHT("#w #b"))),
    ("DND-paths", lambda: DND(SP("css::r-host", "#b"), SP("css::r-host", "#live"), timeout=4)),
    ("DND-path-and-text", lambda: DND(SP("css::r-host", "#b"), "#w #live", timeout=4)),
]


@pytest.mark.parametrize("make", [row[1] for row in SETTLING], ids=[row[0] for row in SETTLING])
def test_a_read_of_a_redrawn_element_waits_until_the_page_settles(load, record, make):
    page = load("/storm?settle=800")
    r = record(make(), page)
    assert (r.status, r.message) == ("PASSED", "")


@pytest.mark.parametrize("selector", [
    SP("css::r-host", "#b"), ["css::r-host", "#b"], ["#w", "#b"],
], ids=["path", "composite-into-shadow", "composite"])
def test_a_click_on_a_redrawn_element_waits_until_the_page_settles(load, record, selector):
    page = load("/storm?settle=800")
    r = record(CLICK(selector, timeout=4), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert page._driver.execute_script("return document.getElementById('o').textContent") == "clicked"


@pytest.mark.parametrize("use, expected", [
    (lambda page, pointer: page.element_properti(pointer, ""), lambda value: value == ["8"]),
    (lambda page, pointer: page.elements_properti(pointer, ""), lambda value: value == ["8"]),
    (lambda page, pointer: page.screenshot(pointer), lambda value: value.startswith(b"\x89PNG")),
], ids=["read", "read-all", "screenshot"])
def test_a_bound_path_uses_the_element_the_page_has_now(load, use, expected):
    page = load("/storm?settle=1")
    pointer = SP("css::r-host", "#v")
    pointer(page)
    page._driver.execute_script("draw(true)")
    assert expected(use(page, pointer))


# A page that never stops replacing the element: the wait runs out and says
# so in the system's words, never with the driver's text, and never as an
# element not found (it was there each time).
def gone_for_good(selector):
    return ("TIMEOUT", "Элемент с селектором %r заменён страницей каждый раз, когда был найден"
            % (selector,))


REPLACED_TO_THE_END = [
    ("CLICK-text", lambda: CLICK("text::Item 2"), gone_for_good("text::Item 2")),
    ("CLICK-path", lambda: CLICK(SP("css::r-host", "#b")), gone_for_good(SP("css::r-host", "#b"))),
    ("read-text", lambda: ASSERT(ONE("text::Item 2", timeout=2) == "Item 2"),
     ("FAILED", "Элемент с селектором 'text::Item 2' заменён страницей каждый раз, когда был найден")),
    ("CLICK-every-match", lambda: CLICK("css::#list li", multi_selector=True),
     ("ERROR", "Элемент с селектором 'css::#list li' заменён страницей во время действия")),
]


@pytest.mark.parametrize("make, ended", [row[1:] for row in REPLACED_TO_THE_END],
                         ids=[row[0] for row in REPLACED_TO_THE_END])
def test_an_element_the_page_replaces_to_the_end(load, record, make, ended):
    page = load("/storm")
    r = record(make(), page)
    assert (r.status, r.message) == ended
    assert "stale" not in repr(r.debug)


def test_typing_into_a_field_redrawn_under_it_ends_within_its_wait(load, record):
    # Each start types the text anew into the field the page has then; the
    # redraw takes it away every time.
    page = load("/live")
    r = record(DATA("#live", "hello world", delay=0.05, timeout=3), page)
    assert (r.status, r.message) == ("TIMEOUT", "В поле '#live' нет введённого текста 'hello world'")
    # The wait, and at most one start made just before it ran out.
    assert r.time < 3 + 1.5


# A start made again after the first keys went in: text added to the field
# goes in once, after its old text; text that replaces it, the same.
ONCE_FIELDS = [
    ("text", "css::#once input.typed", "return document.querySelector('#once input').value"),
    ("composite", [["#once", "input.typed"]], "return document.querySelector('#once input').value"),
    ("path", SP("css::x-once", "css::input.typed"),
     "return document.querySelector('x-once').shadowRoot.querySelector('input').value"),
]


@pytest.mark.parametrize("clear, value", [(False, "oldabc"), (True, "abc")], ids=["added", "replaced"])
@pytest.mark.parametrize("selector, read", [row[1:] for row in ONCE_FIELDS],
                         ids=[row[0] for row in ONCE_FIELDS])
def test_a_field_redrawn_after_its_first_keys_gets_the_text_once(load, record, selector, read, clear,
                                                                 value):
    page = load("/once")
    r = record(DATA(selector, "abc", clear=clear), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert page._driver.execute_script(read) == value


# Text added to a field whose page reformats it (a phone mask): a start made
# again after the page redrew the field leaves it as one start leaves it,
# never with the text a second time.
@pytest.mark.parametrize("box", ["masked", "masked-once"])
def test_text_added_to_a_reformatted_field_goes_in_once(load, record, box):
    page = load("/once")
    r = record(DATA("css::#%s input" % box, "3456", clear=False, timeout=1), page)
    read = "return document.querySelector('#%s input').value" % box
    assert page._driver.execute_script(read) == "123-456"
    assert (r.status, r.message) == (
        "TIMEOUT", "В поле 'css::#%s input' нет введённого текста '3456': его значение '123-456'" % box)


def test_an_element_found_before_keeps_its_stale_error(load):
    from selenium.common.exceptions import StaleElementReferenceException
    page = load("/redrawn")
    field = page.get_element(["#box", "input.edit"])
    with pytest.raises(StaleElementReferenceException):
        page.set_data(field, "abc")


LAUNCHED = '''
from dsl import *

TEST["slotted widgets and redrawn fields"](
    URL("/"),
    ASSERT(COUNT(["css::my-w", "css::button.b"]) == 1),
    ASSERT(ONE(["css::my-w", "css[0]::button"]) == "light"),
    ASSERT(COUNT(["css::t-app", "css::t-list", "css::t-item", "css::li"]) == 3),
    ASSERT(COUNT(SP("css::t-app", "css::t-list", "css::t-item", "css::li")) == 3),
    CLICK(SP("css::my-w", "css::button.b")),
    CLICK(["css::my-w", "css::button.b"]),
    ASSERT(JS("return document.getElementById('log').textContent") == "click:shadow\\nclick:light\\n"),
    URL("/mixed"),
    ASSERT(ONE(SP("css::h-a", "css::div.wrap", "css::my-w", "css::button.b")) == "inner"),
    CLICK(SP("css::h-a", "css::div.wrap", "css::my-w", "css::button.b")),
    ASSERT(JS("return document.getElementById('log').textContent") == "click:inner\\n"),
    URL("/redrawn"),
    ASSERT(ONE(SP("#box", "input.edit"), "value") == "old"),
    DATA([["#box", "input.edit"]], "abc"),
    ASSERT(ONE(["#box", "input.edit"], "value") == "abc"),
    URL("/once"),
    DATA(SP("css::x-once", "css::input.typed"), "abc", clear=False),
    ASSERT(ONE(SP("css::x-once", "css::input.typed"), "value") == "oldabc"),
    URL("/storm?settle=800"),
    ASSERT(WIDTH(SP("css::r-host", "#b"), timeout=4) == 100),
)

TEST["an absence check of a path to a field that is there"](
    URL("/redrawn"),
    NOT(SP("#box", "input.edit"), timeout=0.5),
)
'''


def test_slotted_widgets_and_redrawn_fields_through_the_launcher(tessaly_home, site, tmp_path):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "widgets_test.py").write_text(LAUNCHED)
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), "-T", "HEADLESS", "-P", "BASE_URL=" + site.base_url,
         "-P", "WAIT_TIMEOUT=2", str(folder)],
        capture_output=True, text=True, timeout=240)
    out = proc.stdout + proc.stderr
    assert proc.returncode == 1, out
    statuses = {name: status for name, status, _ in summary(proc.stdout)[2]}
    assert statuses.keys() == {"Slotted widgets and redrawn fields (Chrome)",
                               "An absence check of a path to a field that is there (Chrome)"}, out
    assert statuses["Slotted widgets and redrawn fields (Chrome)"] == "PASSED", out
    # A failed command ends its test as the test's fatality says.
    failed = statuses["An absence check of a path to a field that is there (Chrome)"]
    assert failed in ("FAILED", "FATAL"), out
    assert "Элементы найдены!" in out
