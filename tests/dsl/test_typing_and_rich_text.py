"""Typing through the commands as the engine runs them, in a real headless
Chromium: into a field inside a shadow tree that has the focus (an inline
editor that saves on blur), clearing such a field, into editable elements,
numbers typed as text, controls that take no text, and dialogs that the keys
open."""
import subprocess
import time

import pytest
from selenium.common.exceptions import NoAlertPresentException

from dsl import CLEAR, DATA, DOUBLE_CLICK, FP, KEY, SP
from support.location_site import page_loader, session, settings  # noqa: F401
from support.run_output import summary
from support.webserver import WebServer

# An inline editor as a todo list of web components makes it: a double
# click on the label adds an edit field next to it and focuses it; Enter
# or the field's blur saves its text into the label and removes the field.
# Every save is logged. The same editor in the light DOM beside it.
EDITOR_SCRIPT = """<pre id="log"></pre><script>
function log(t) { document.getElementById('log').textContent += t + '\\n'; }
function editor(li) {
  var label = li.querySelector('label');
  label.addEventListener('dblclick', function () {
    var inp = document.createElement('input'), saved = false;
    inp.className = 'edit';
    inp.value = label.textContent;
    var save = function (how) {
      if (saved) return;
      saved = true;
      log(how + ':' + inp.value);
      label.textContent = inp.value;
      inp.remove();
    };
    inp.addEventListener('keydown', function (e) { if (e.key === 'Enter') save('enter'); });
    inp.addEventListener('blur', function () { save('blur'); });
    li.appendChild(inp);
    inp.focus();
  });
}
customElements.define('x-item', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<li><label>todo</label></li>';
    editor(this.shadowRoot.querySelector('li'));
  }
});
editor(document.getElementById('plain'));
</script>"""

EDITOR = """<html><body>
<x-item></x-item>
<ul><li id="plain"><label>todo</label></li></ul>
%s</body></html>""" % EDITOR_SCRIPT

# A field in the light DOM and one inside a shadow root, both logging the
# key events they get with the modifiers held, and their blurs.
KEYLOG = """<html><body>
<input id="light">
<x-field></x-field>
<script>
var seen = [];
function logger(e) {
  var mods = (e.shiftKey ? 'S' : '') + (e.ctrlKey ? 'C' : '') + (e.altKey ? 'A' : '') + (e.metaKey ? 'M' : '');
  seen.push(e.type + ':' + e.key + (mods ? '+' + mods : ''));
}
function watch(el) {
  el.addEventListener('keydown', logger);
  el.addEventListener('keyup', logger);
  el.addEventListener('blur', function () { seen.push('blur'); });
}
customElements.define('x-field', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<input id="inner">';
    watch(this.shadowRoot.querySelector('input'));
  }
});
watch(document.getElementById('light'));
</script></body></html>"""

# Fields inside a shadow root that log what a clearing makes them see: an
# input, a text area, an editable element with two paragraphs. The same
# input in the light DOM.
CLEARLOG = """<html><body>
<input id="light" value="light text">
<x-fields></x-fields>
<script>
var seen = [];
function watch(el, name) {
  ['keydown', 'input', 'change', 'blur', 'focusout'].forEach(function (type) {
    el.addEventListener(type, function (e) { seen.push(name + ':' + type + (e.key ? ':' + e.key : '')); });
  });
}
customElements.define('x-fields', class extends HTMLElement {
  constructor() {
    super();
    var root = this.attachShadow({mode: 'open'});
    root.innerHTML = '<input id="inner" value="inner text"><textarea id="area">line one\\nline two</textarea>' +
      '<div id="rich" contenteditable="true"><p id="one">one</p><p id="two">two</p></div>';
    ['inner', 'area', 'rich'].forEach(function (id) { watch(root.getElementById(id), id); });
  }
});
watch(document.getElementById('light'), 'light');
</script></body></html>"""

# Editable elements: a plain one, a rich-text editor's paragraph, one that
# takes no keys, one inside a shadow root. A mutation observer logs what the
# page sees arrive.
EDITABLE = """<html><body>
<div id="ce" contenteditable="true">old</div>
<div id="rich" contenteditable="true"><p>first</p></div>
<div id="locked" contenteditable="true" onkeydown="event.preventDefault()">old</div>
<x-rich></x-rich>
<pre id="seen"></pre>
<script>
customElements.define('x-rich', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<div class="body" contenteditable="true">old</div>';
  }
});
new MutationObserver(function () {
  document.getElementById('seen').textContent = document.getElementById('ce').textContent;
}).observe(document.getElementById('ce'), {subtree: true, childList: true, characterData: true});
</script></body></html>"""

# Controls that take no text, and text fields.
FORM = """<html><body>
<input id="agree" type="checkbox">
<input id="pick" type="radio" name="r">
<input id="press" type="button" value="press">
<input id="send" type="submit" value="send">
<button id="go" onclick="this.textContent = 'clicked'">go</button>
<input id="f" type="text">
<input id="short" type="text" maxlength="3">
<textarea id="area"></textarea>
<select id="choice"><option value="a">A</option><option value="b">B</option></select>
</body></html>"""

# Fields that open a dialog when a key goes down, one only for Enter, and a
# focused field in a shadow root that opens one.
DIALOGS = """<html><body>
<input id="kd" onkeydown="alert('kd')">
<input id="enter" onkeydown="if (event.key === 'Enter') alert('entered')">
<x-alert></x-alert>
<iframe id="frame" srcdoc="<input id=kd onkeydown=&quot;alert('in frame')&quot;>"></iframe>
<script>
customElements.define('x-alert', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<input id="inner" onkeydown="alert(\\'inner\\')">';
  }
});
</script></body></html>"""


# A disabled field inside an editable element, in the light DOM and inside
# a shadow root: the field refuses keys while the editable element around
# it has the focus.
REFUSING = """<html><body>
<div id="light-ed" contenteditable="true">ab<input id="light" disabled></div>
<x-ed></x-ed>
<script>
customElements.define('x-ed', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML =
      '<div id="ed" contenteditable="true">ab<input id="inner" disabled></div>';
  }
});
</script></body></html>"""

# The inline editors inside a frame.
FRAMED_EDITOR = """<html><body><iframe id="f" src="/" style="width:600px; height:300px"></iframe>
</body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": EDITOR, "/keylog": KEYLOG, "/editable": EDITABLE, "/form": FORM,
                        "/dialogs": DIALOGS, "/clearlog": CLEARLOG, "/framed": FRAMED_EDITOR,
                        "/refusing": REFUSING})
    yield server
    server.stop()


@pytest.fixture
def load(session, site, settings):  # noqa: F811
    return page_loader(session, site, settings)


def js(browser, script):
    return browser._driver.execute_script(script)


def saves(browser):
    return [line for line in js(browser, "return document.getElementById('log').textContent").split("\n")
            if line]


SHADOW_LABEL = "return document.querySelector('x-item').shadowRoot.querySelector('label').textContent"
SHADOW_EDIT = "return document.querySelector('x-item').shadowRoot.querySelector('input.edit')"


# The edit field inside the shadow root, through a shadow path and through
# a composite list.
EDIT_FIELDS = pytest.mark.parametrize("field", [
    SP("css::x-item", "css::input.edit"),
    [["css::x-item", "css::li", "input.edit"]],
], ids=["shadow-path", "composite"])


# The edit field gets its text and Enter while it has the focus: the editor
# saves once, on Enter, with the typed text.
@EDIT_FIELDS
def test_an_inline_editor_in_a_shadow_tree_keeps_the_focus_while_it_is_typed_into(load, record, field):
    page = load("/")
    assert record(DOUBLE_CLICK(SP("css::x-item", "css::label")), page).status == "PASSED"
    r = record(DATA(field, "abc", press="ENTER"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert saves(page) == ["enter:abc"]
    assert js(page, SHADOW_LABEL) == "abc"


def test_keys_and_text_without_enter_leave_the_shadow_field_focused_and_open(load, record):
    page = load("/")
    record(DOUBLE_CLICK(SP("css::x-item", "css::label")), page)
    field = SP("css::x-item", "css::input.edit")
    for command in (DATA(field, "abc"), KEY(field, "d"), DATA(field, "e", clear=False)):
        r = record(command, page)
        assert (r.status, r.message) == ("PASSED", ""), command
    assert saves(page) == []
    assert js(page, SHADOW_EDIT + ".value") == "abcde"
    # Still the focused element of its shadow root.
    assert js(page, "var r = document.querySelector('x-item').shadowRoot;"
                    "return r.activeElement === r.querySelector('input.edit')")


def test_the_same_editor_in_the_light_dom_still_takes_its_text(load, record):
    page = load("/")
    record(DOUBLE_CLICK("css::#plain label"), page)
    r = record(DATA("css::#plain input.edit", "abc", press="ENTER"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert saves(page) == ["enter:abc"]


# CLEAR empties the edit field inside the shadow root while it has the
# focus: the editor neither saves nor removes it, and the field then takes
# its text and Enter.
@EDIT_FIELDS
def test_an_inline_editor_in_a_shadow_tree_survives_clear_and_takes_data(load, record, field):
    page = load("/")
    record(DOUBLE_CLICK(SP("css::x-item", "css::label")), page)
    r = record(CLEAR(field), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert saves(page) == []
    assert js(page, SHADOW_EDIT + ".value") == ""
    r = record(DATA(field, "abc", press="ENTER"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert saves(page) == ["enter:abc"]
    assert js(page, SHADOW_LABEL) == "abc"


X_FIELDS = "document.querySelector('x-fields').shadowRoot"


def focus_in_x_fields(browser, focus, caret_in=None):
    """Focuses a field of the shadow root; in an editable element the caret
    goes to the end of the element `caret_in`."""
    script = "var r = %s; r.getElementById(%r).focus();" % (X_FIELDS, focus)
    if caret_in:
        script += ("var g = document.createRange(), s = getSelection();"
                   "g.selectNodeContents(r.getElementById(%r)); g.collapse(false);"
                   "s.removeAllRanges(); s.addRange(g);" % caret_in)
    js(browser, script + "seen = [];")


# A field of a shadow tree that has the focus is emptied as a user empties
# it (keys, the input event), never blurred, and keeps the focus; in an
# editable element, a paragraph inside it loses its text alone.
@pytest.mark.parametrize("focus, caret_in, target, text, kept", [
    ("inner", None, "inner", "return r.getElementById('inner').value", ""),
    ("area", None, "area", "return r.getElementById('area').value", ""),
    ("rich", None, "rich", "return r.getElementById('rich').innerText.trim()", ""),
    ("rich", "two", "two", "return r.getElementById('rich').innerText.trim()", "one"),
], ids=["input", "text-area", "editable", "paragraph-of-editable"])
def test_clear_keeps_the_focus_of_a_field_in_a_shadow_tree(load, record, focus, caret_in, target, text,
                                                           kept):
    page = load("/clearlog")
    focus_in_x_fields(page, focus, caret_in)
    r = record(CLEAR(SP("css::x-fields", "css::#" + target)), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert js(page, "var r = %s; %s" % (X_FIELDS, text)) == kept
    seen = js(page, "return seen")
    assert not [e for e in seen if e.split(":")[1] in ("blur", "focusout", "change")], seen
    assert focus + ":keydown:Backspace" in seen and focus + ":input" in seen, seen
    assert js(page, "var r = %s; return r.activeElement === r.getElementById(%r)" % (X_FIELDS, focus))


# The route of the clearing: the driver's clear for a field of the light
# DOM and for a shadow field without the focus, as before; key actions for
# the focused shadow field; DATA's own clearing of the focused shadow field
# is its select-all through the keys, never the driver's clear.
LIGHT_VALUE = "return document.getElementById('light').value"
INNER_VALUE = "return %s.getElementById('inner').value" % X_FIELDS


@pytest.mark.parametrize("command, focus, route, other, value, after", [
    (CLEAR("#light"), None, "clearElement", None, LIGHT_VALUE, ""),
    (CLEAR(SP("css::x-fields", "css::#inner")), None, "clearElement", None, INNER_VALUE, ""),
    (CLEAR(SP("css::x-fields", "css::#inner")), "inner", "actions", "clearElement", INNER_VALUE, ""),
    (DATA(SP("css::x-fields", "css::#inner"), "new"), "inner", "actions", "clearElement", INNER_VALUE, "new"),
], ids=["light", "shadow-unfocused", "shadow-focused", "data-shadow-focused"])
def test_clearing_goes_by_the_route_of_the_fields_tree_and_focus(load, record, command, focus, route,
                                                                  other, value, after):
    from support.webdriver_commands import commands
    page = load("/clearlog")
    if focus:
        focus_in_x_fields(page, focus)
    with commands(page) as sent:
        r = record(command, page)
    assert (r.status, r.message) == ("PASSED", "")
    assert route in sent and other not in sent, sent
    assert js(page, value) == after


MODIFIERS = ("Shift", "Control", "Alt", "Meta")


def key_events(browser):
    # A modifier's own events without the flags: the element typing sets
    # them from the keys held before, the key actions from those held after.
    events = js(browser, "var s = seen; seen = []; return s")
    return [e.split("+")[0] if e.split(":")[-1].split("+")[0] in MODIFIERS else e for e in events]


# Key actions hold the modifiers as the driver's element typing holds them:
# the focused field in the shadow root sees the key events the field in the
# light DOM sees, shift pressed for a shifted character, and keeps the focus.
@pytest.mark.parametrize("key", [
    "ab",
    "A!b",
    ["CONTROL", "A"],
    ["SHIFT", "a", "b"],
    ["SHIFT", "a", "SHIFT", "b"],
    ["CONTROL", "SHIFT", "x", "NULL", "y"],
    "ENTER",
], ids=["text", "shifted", "select-all", "shift-held", "shift-let-go", "null-lets-go", "named"])
def test_a_focused_shadow_field_gets_the_key_events_of_a_light_one(load, record, key):
    page = load("/keylog")
    assert record(KEY("#light", key), page).status == "PASSED"
    light = key_events(page)
    # The light field's own blur as the focus moves is no part of it.
    js(page, "document.querySelector('x-field').shadowRoot.querySelector('input').focus(); seen = []")
    assert record(KEY(SP("css::x-field", "css::#inner"), key), page).status == "PASSED"
    assert key_events(page) == light
    assert light


# Data given as a list of texts and numbers goes into the focused field in
# the shadow root as the element typing types it into the light one.
@pytest.mark.parametrize("data", [[1, 2], ["ab", 3.5], [""]], ids=["numbers", "mixed", "empty-text"])
def test_a_list_of_data_reaches_a_shadow_field_as_it_reaches_a_light_one(load, record, data):
    page = load("/keylog")
    light = record(DATA("#light", data), page)
    shown = js(page, "return document.getElementById('light').value")
    js(page, "document.querySelector('x-field').shadowRoot.querySelector('input').focus()")
    shadow = record(DATA(SP("css::x-field", "css::#inner"), data), page)
    assert js(page, "return document.querySelector('x-field').shadowRoot.querySelector('input').value") == shown
    assert (shadow.status, shadow.message) == (light.status, light.message)


def editable_text(browser, css):
    return js(browser, "return document.querySelector(%r).innerText" % css)


# An editable element holds its data as its text: the text replaces what is
# there, or is added at the end; CLEAR empties it.
@pytest.mark.parametrize("command, css, text", [
    (DATA("#ce", "some value"), "#ce", "some value"),
    (DATA("#ce", " more", clear=False), "#ce", "old more"),
    (DATA("css::#rich p", "rewritten"), "#rich", "rewritten"),
    (DATA("#ce", 42), "#ce", "42"),
    (DATA("#ce", "long " * 30), "#ce", "long " * 30),
    (DATA("#ce", " long" * 30, clear=False), "#ce", "old" + " long" * 30),
    (CLEAR("#ce"), "#ce", ""),
], ids=["replaced", "added", "inner-paragraph", "number", "long", "long-added", "cleared"])
def test_data_types_into_an_editable_element(load, record, command, css, text):
    page = load("/editable")
    started = time.monotonic()
    r = record(command, page)
    assert (r.status, r.message) == ("PASSED", "")
    assert time.monotonic() - started < 2.0  # the check found the text at once
    assert editable_text(page, css).replace("\u00a0", " ") == text


def test_data_types_into_an_editable_element_in_a_shadow_tree(load, record):
    page = load("/editable")
    r = record(DATA(SP("css::x-rich", "css::div.body"), "abc"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert js(page, "return document.querySelector('x-rich').shadowRoot.querySelector('div').innerText") == "abc"


def test_an_editable_element_that_keeps_its_text_is_told_by_its_text(load, record, settings):  # noqa: F811
    page = load("/editable")
    settings.WAIT_TIMEOUT = 1.0
    r = record(DATA("#locked", "abc"), page)
    assert r.status != "PASSED"
    assert r.message == "В поле '#locked' нет введённого текста 'abc': его значение 'old'"


# A control that takes no text is refused before any key reaches it.
@pytest.mark.parametrize("selector, kind", [
    ("#agree", "input-элемент с типом checkbox"),
    ("#pick", "input-элемент с типом radio"),
    ("#press", "input-элемент с типом button"),
    ("#send", "input-элемент с типом submit"),
    ("#go", "элемент button"),
])
def test_data_refuses_a_control_that_takes_no_text(load, record, selector, kind):
    page = load("/form")
    js(page, "window.keys = 0; document.addEventListener('keydown', function () { window.keys++; }, true)")
    started = time.monotonic()
    r = record(DATA(selector, "x"), page)
    assert r.status == "ERROR"
    assert r.message == "В элемент %r нельзя ввести текст: это %s" % (selector, kind)
    assert time.monotonic() - started < 2.0
    assert js(page, "return window.keys") == 0
    assert js(page, "return [document.getElementById('agree').checked, document.getElementById('pick').checked,"
                    " document.getElementById('go').textContent]") == [False, False, "go"]


# A number goes in as its text, as the client types it, within the field's
# length limit; a select and a file input keep taking theirs.
@pytest.mark.parametrize("selector, data, value", [
    ("#f", 1234, "1234"),
    ("#f", 12.5, "12.5"),
    ("#short", 98765, "987"),
    ("#area", 7, "7"),
    ("#choice", 1, "b"),
    ("#choice", "a", "a"),
])
def test_data_types_a_number_as_its_text(load, record, selector, data, value):
    page = load("/form")
    r = record(DATA(selector, data), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert js(page, "return document.querySelector(%r).value" % selector) == value


def dismiss(browser):
    try:
        browser._driver.switch_to.alert.dismiss()
    except Exception:
        pass


def focus_inner(browser):
    js(browser, "document.querySelector('x-alert').shadowRoot.querySelector('input').focus()")


# A dialog that the keys open ends the command at once, naming it, as a
# click's dialog does.
@pytest.mark.parametrize("command, text, prepare", [
    (DATA("#kd", "abc"), "kd", None),
    (KEY("#kd", "z"), "kd", None),
    (DATA("#enter", "abc", press="ENTER"), "entered", None),
    (KEY("#enter", "ENTER"), "entered", None),
    (KEY(SP("css::x-alert", "css::#inner"), "z"), "inner", focus_inner),
], ids=["data", "key", "data-press", "key-enter", "key-shadow"])
def test_a_dialog_opened_by_typing_fails_the_command_naming_it(load, record, command, text, prepare):
    page = load("/dialogs")
    if prepare:
        prepare(page)
    started = time.monotonic()
    try:
        r = record(command, page)
    finally:
        dismiss(page)
    assert r.status != "PASSED"
    assert r.message.endswith("на странице открыт диалог с текстом '%s'" % text), r.message
    assert time.monotonic() - started < 2.0


# Keys through a frame pointer, each opening a dialog inside the frame: the
# pointer's way back meets the first; the command fails naming it, the
# rest are let go, and the session is in the top document again.
def test_keys_through_a_frame_pointer_that_open_dialogs_leave_none_behind(load, record):
    page = load("/dialogs")
    try:
        r = record(KEY(FP("#frame", "#kd"), "abc"), page)
    finally:
        alert = None
        try:
            alert = page._driver.switch_to.alert.text
        except NoAlertPresentException:
            pass
        dismiss(page)
    assert r.status != "PASSED"
    assert r.message.endswith("на странице открыт диалог с текстом 'in frame'"), r.message
    assert alert is None
    assert js(page, "return window === window.top")


LAUNCHED = '''
from dsl import *

TEST["inline editor in a shadow tree"](
    URL("/"),
    DOUBLE_CLICK(SP("css::x-item", "css::label")),
    DATA(SP("css::x-item", "css::input.edit"), "abc", press="ENTER"),
    ASSERT(ONE(SP("css::x-item", "css::label")) == "abc"),
    DOUBLE_CLICK(SP("css::x-item", "css::label")),
    DATA([["css::x-item", "css::li", "input.edit"]], "def", press="ENTER"),
    ASSERT(ONE(SP("css::x-item", "css::label")) == "def"),
    ASSERT(JS("return document.getElementById('log').textContent") == "enter:abc\\nenter:def\\n"),
)

TEST["rich text"](
    URL("/editable"),
    DATA("#ce", "some value"),
    ASSERT(JS("return document.getElementById('seen').textContent") == "some value"),
)

TEST["dialog opened by a key"](
    URL("/dialogs"),
    KEY("#kd", "z"),
)

TEST["dialog opened by typing"](
    URL("/dialogs"),
    DATA("#kd", "abc"),
)

TEST["keys through a frame pointer into a shadow editor"](
    URL("/framed"),
    DOUBLE_CLICK(FP("#f", SP("css::x-item", "css::label"))),
    KEY(FP("#f", SP("css::x-item", "css::input.edit")), "ab"),
    KEY(FP("#f", SP("css::x-item", "css::input.edit")), "ENTER"),
    ASSERT(JS("return document.getElementById('f').contentDocument"
              ".getElementById('log').textContent") == "enter:todoab\\n"),
)

TEST["shadow field that refuses keys"](
    URL("/refusing"),
    PRINT(JS("document.querySelector('x-ed').shadowRoot.getElementById('ed').focus();"
             "return 'focused'")),
    KEY(SP("css::x-ed", "css::#inner"), "cd"),
)
'''


def test_shadow_editor_rich_text_and_a_dialog_through_the_launcher(tessaly_home, site, tmp_path):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "typing_test.py").write_text(LAUNCHED)
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), "-T", "HEADLESS", "-P", "BASE_URL=" + site.base_url,
         "-P", "WAIT_TIMEOUT=2", str(folder)],
        capture_output=True, text=True, timeout=240)
    out = proc.stdout + proc.stderr
    rows = {name: status for name, status, _ in summary(proc.stdout)[2]}
    assert rows == {
        "Inline editor in a shadow tree (Chrome)": "PASSED",
        "Rich text (Chrome)": "PASSED",
        "Dialog opened by a key (Chrome)": "FATAL",
        "Dialog opened by typing (Chrome)": "FATAL",
        "Keys through a frame pointer into a shadow editor (Chrome)": "PASSED",
        "Shadow field that refuses keys (Chrome)": "ERROR",
    }, out
    assert ("Элемент с селектором SP('css::x-ed', 'css::#inner') найден, но с ним нельзя "
            "взаимодействовать") in out, out
    assert out.count("на странице открыт диалог с текстом 'kd'") >= 2, out


# The route of the keys: the light field keeps the driver's element typing,
# the focused field in the shadow root takes key actions; DATA's text and
# its key go the same way.
@pytest.mark.parametrize("command, focus, route, other", [
    (KEY("#light", "ab"), False, "sendKeysToElement", "actions"),
    (KEY(SP("css::x-field", "css::#inner"), "ab"), True, "actions", "sendKeysToElement"),
    (DATA("#light", "ab", press="ENTER"), False, "sendKeysToElement", "actions"),
    (DATA(SP("css::x-field", "css::#inner"), "ab", press="ENTER"), True, "actions", "sendKeysToElement"),
], ids=["key-light", "key-shadow", "data-light", "data-shadow"])
def test_keys_go_by_the_route_of_the_elements_tree(load, record, command, focus, route, other):
    from support.webdriver_commands import commands
    page = load("/keylog")
    if focus:
        js(page, "document.querySelector('x-field').shadowRoot.querySelector('input').focus()")
    with commands(page) as sent:
        r = record(command, page)
    assert (r.status, r.message) == ("PASSED", "")
    assert route in sent and other not in sent, sent



FRAME_LOG = "return document.getElementById('f').contentDocument.getElementById('log').textContent"


# Keys through a frame pointer reach the editor's field as they do in the
# top document: the focused field inside the shadow tree keeps the focus
# between two key commands and saves on Enter alone; the light one too.
@pytest.mark.parametrize("label, field", [
    (SP("css::x-item", "css::label"), SP("css::x-item", "css::input.edit")),
    ("css::#plain label", "css::#plain input.edit"),
], ids=["shadow", "light"])
def test_keys_through_a_frame_pointer_keep_the_focused_field(load, record, label, field):
    page = load("/framed")
    r = record(DOUBLE_CLICK(FP("#f", label)), page)
    assert r.status == "PASSED", r.message
    for command in (KEY(FP("#f", field), "ab"), KEY(FP("#f", field), "ENTER")):
        r = record(command, page)
        assert (r.status, r.message) == ("PASSED", ""), command
    assert js(page, FRAME_LOG) == "enter:todoab\n"
    assert js(page, "return window === window.top")


LIGHT_EDITABLE = "document.getElementById('light-ed')"
SHADOW_EDITABLE = "document.querySelector('x-ed').shadowRoot.getElementById('ed')"


# The field refuses keys: KEY fails as the driver's typing fails the light
# one, after the same retries, and the editable element around it gets none.
@pytest.mark.parametrize("selector, shown, editable", [
    ("#light", "'#light'", LIGHT_EDITABLE),
    (SP("css::x-ed", "css::#inner"), "SP('css::x-ed', 'css::#inner')", SHADOW_EDITABLE),
], ids=["light", "shadow"])
def test_a_field_that_refuses_keys_fails_key(load, record, settings, selector, shown,  # noqa: F811
                                             editable):
    page = load("/refusing")
    settings.WAIT_TIMEOUT = 1.0
    js(page, editable + ".focus()")
    started = time.monotonic()
    r = record(KEY(selector, "cd"), page)
    assert (r.status, r.message) == (
        "ERROR", "Элемент с селектором %s найден, но с ним нельзя взаимодействовать"
        % shown), (r.status, r.message)
    # The retries ride the refusal out for the typing's wait.
    assert time.monotonic() - started >= 1.0
    assert js(page, "return " + editable + ".textContent") == "ab"


# KEY on a field found by a text never asks the page for its focus: what a
# text finds lies in the light DOM, whose keys take the driver's typing.
def test_keys_to_a_light_field_found_by_a_text_ask_nothing_of_the_focus(load, record):
    page = load("/keylog")
    executor = page.get_driver().command_executor
    scripts, sent = [], []
    execute = executor.execute

    def logged(command, params):
        sent.append(command)
        if "script" in params:
            scripts.append(params["script"])
        return execute(command, params)
    executor.execute = logged
    try:
        r = record(KEY("#light", "ab"), page)
    finally:
        del executor.execute
    assert (r.status, r.message) == ("PASSED", "")
    assert "sendKeysToElement" in sent, sent
    assert not [script for script in scripts if "activeElement" in script], scripts
