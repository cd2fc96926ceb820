"""A local form page for the element-action suites of `browsers`, and the
helpers that read what the page saw.

Every page of the site logs the events of its elements (clicks, double
clicks, context menus, hovers, keys, changes, drags) into the log element
of the top document, one line each, through listeners on the document: an
element that the page replaces by a copy of itself logs the same way, its
line marked with "/new". Frames log into the same top log."""
import pytest

from support.webserver import WebServer

# Listeners shared by every page: a line is the event, the element's id
# (with "/new" when the page replaced it) and what the event carried.
EVENTS = """<script>
function logEvent(text) {
  var log = window.top.document.getElementById('log');
  log.textContent += text + "\\n";
}
function label(el) {
  return (el.id || el.tagName.toLowerCase()) + (el.dataset && el.dataset.gen ? '/' + el.dataset.gen : '');
}
function renew(id) {
  var old = document.getElementById(id);
  var copy = old.cloneNode(true);
  copy.dataset.gen = 'new';
  old.replaceWith(copy);
}
document.addEventListener('click', function (e) {
  if (e.target.id) logEvent('click:' + label(e.target) + '@' + e.offsetX + ',' + e.offsetY);
});
document.addEventListener('dblclick', function (e) { logEvent('dblclick:' + label(e.target)); });
document.addEventListener('contextmenu', function (e) {
  e.preventDefault();
  logEvent('contextmenu:' + label(e.target));
});
document.addEventListener('mouseover', function (e) {
  if (e.target.classList.contains('hover')) {
    var r = e.target.getBoundingClientRect();
    logEvent('over:' + label(e.target) + '@' + Math.round(e.clientX - r.left) + ',' +
             Math.round(e.clientY - r.top));
  }
});
document.addEventListener('keydown', function (e) {
  var mods = (e.ctrlKey ? 'ctrl+' : '') + (e.metaKey ? 'meta+' : '') + (e.shiftKey ? 'shift+' : '');
  logEvent('key:' + label(e.target) + ':' + mods + e.key);
});
document.addEventListener('change', function (e) {
  var t = e.target, v = t.value;
  if (t.type === 'checkbox') v = t.checked;
  if (t.multiple) v = Array.from(t.selectedOptions).map(function (o) { return o.value; }).join('|');
  logEvent('change:' + label(t) + ':' + v);
});
var dragged = null;
document.addEventListener('mousedown', function (e) {
  if (e.button === 0 && e.target.classList.contains('drag')) {
    // As drag scripts do: no text selection, which the next press would
    // turn into the browser's own drag of the selected text (no mouseup).
    e.preventDefault();
    dragged = {el: e.target, x: e.clientX, y: e.clientY};
  }
});
document.addEventListener('mouseup', function (e) {
  if (!dragged || e.button !== 0) return;
  var under = document.elementFromPoint(e.clientX, e.clientY);
  logEvent('drop:' + label(dragged.el) + '->' + (under ? label(under) : '') + ' by ' +
           Math.round(e.clientX - dragged.x) + ',' + Math.round(e.clientY - dragged.y));
  dragged = null;
});
</script>"""

FORM = """<html><head><title>Form</title>
<style>
  body { margin: 8px; font: 14px sans-serif; }
  #spot, .drag, .zone { display: inline-block; width: 100px; height: 40px; background: #ddd; }
  #far { position: absolute; top: 3000px; left: 8px; }
  #pad { height: 4000px; }
</style></head><body>
<pre id="log" style="display:none"></pre>
<div id="drags">
  <div id="src" class="drag">src</div> <div id="dst" class="zone">dst</div>
</div>
<div id="clicks">
  <button id="b1">One</button>
  <button class="many" id="m1">m1</button>
  <button class="many" id="m2" onclick="window.open('/other', '_blank')">m2</button>
  <button class="many" id="m3">m3</button>
  <button class="plain" id="p1">p1</button><button class="plain" id="p2">p2</button>
  <button class="plain" id="p3">p3</button>
  <a id="go" href="/other">go</a>
  <a id="go-tab" href="/other" onclick="window.open('/third', '_blank')">go and tab</a>
  <a id="go-missing" href="/missing">missing</a>
  <a id="go-blank" href="about:blank">blank</a>
  <div id="spot" class="hover">spot</div>
  <input id="upload-shown" type="FILE" onclick="logEvent('file input clicked')">
  <button id="dbl">dbl</button>
  <button id="menu">menu</button>
  <button id="hidden-btn" style="display:none">hidden</button>
  <button id="off" disabled>off</button>
  <div id="hover-hidden" class="hover" style="display:none">hidden hover</div>
</div>
<div id="fields">
  <input id="name" type="text" value="old">
  <input id="empty" type="text">
  <input id="short" type="text" maxlength="5">
  <input id="nolimit" type="text" maxlength="-1">
  <input class="twin" id="t1" type="text"><input class="twin" id="t2" type="text" maxlength="3">
  <textarea id="area">area text</textarea>
  <div id="editable" contenteditable="true">editable</div>
  <input id="check-on" type="checkbox" checked><input id="check-off" type="checkbox">
  <input id="radio" type="radio" checked><input id="button-input" type="button" value="keep">
  <input id="stubborn" type="text" value="kept">
  <select id="single">
    <option value="a">Alpha</option><option value="b">Beta</option><option value="c">Gamma</option>
  </select>
  <select id="numbers">
    <option value="10">ten</option><option value="3">three</option><option value="x">3</option>
  </select>
  <select id="quotes">
    <option value="plain">Plain</option>
    <option value='24" monitor'>Monitor</option>
    <option value="it's">Apostrophe</option>
    <option value="both ' and &quot;">Both</option>
    <option value="z">x" or "1"="1</option>
  </select>
  <select id="multi" multiple>
    <option value="a" selected>Alpha</option><option value="b">Beta</option>
    <option value="c">Gamma</option><option value="c">Gamma two</option>
  </select>
  <select id="late" class="late"><option value="first">First</option></select>
  <input class="lateform" id="lf1" type="text"><select class="late lateform" id="late2"><option
    value="first">First</option></select><input class="lateform" id="lf2" type="text">
  <input id="file" type="file">
  <input id="file-hidden" type="file" style="display:none; color: red">
  <span id="target-attr" data-x="1">attr</span>
  <span id="hidden-attr" style="display:none">hidden attr</span>
</div>
<iframe id="frame1" src="/frame1" style="width:600px; height:260px"></iframe>
<div id="far">far away</div>
<div id="pad"></div>
<script>
  // A value that no WebDriver clear removes: it comes back at once.
  var stubborn = document.getElementById('stubborn');
  stubborn.addEventListener('change', function () { if (!stubborn.value) stubborn.value = 'kept'; });
  stubborn.addEventListener('click', function () { if (!stubborn.value) stubborn.value = 'kept'; });
  function cover(ms) {
    var c = document.createElement('div');
    c.id = 'cover';
    c.style.cssText = 'position:fixed; left:0; top:0; width:100%; height:100%; background:rgba(0,0,0,.1)';
    document.body.appendChild(c);
    if (ms >= 0) setTimeout(function () { c.remove(); }, ms);
  }
  function addLateOption(ms) {
    setTimeout(function () {
      document.querySelectorAll('select.late').forEach(function (select) {
        var o = document.createElement('option');
        o.value = 'later';
        o.textContent = 'Later';
        select.appendChild(o);
      });
      logEvent('option added');
    }, ms);
  }
</script>
""" + EVENTS + "</body></html>"

FRAME1 = """<html><body style="margin:4px">
<button id="f1-btn">in frame one</button>
<iframe id="frame2" src="/frame2" style="width:500px; height:180px"></iframe>
""" + EVENTS + "</body></html>"

FRAME2 = """<html><body style="margin:4px">
<button id="f2-btn">in frame two</button>
<input id="f2-text" type="text" value="inner">
<select id="f2-select"><option value="a">A</option><option value="b">B</option></select>
<input id="f2-check" type="checkbox" checked>
<div id="f2-spot" class="hover" style="width:80px; height:30px; background:#ddd">spot</div>
<div id="f2-src" class="drag" style="width:60px; height:30px; background:#ccc">src</div>
<div id="f2-dst" style="width:60px; height:30px; background:#eee">dst</div>
<input id="f2-file" type="file" style="display:none">
""" + EVENTS + "</body></html>"

OTHER = "<html><head><title>Other</title></head><body><p id='other'>other page</p></body></html>"
THIRD = "<html><head><title>Third</title></head><body><p id='third'>third page</p></body></html>"


def routes():
    from support.webserver import Reply
    return {
        "/": FORM,
        "/frame1": FRAME1,
        "/frame2": FRAME2,
        "/other": OTHER,
        "/third": THIRD,
        "/missing": Reply(404, b"<html><body>missing</body></html>"),
    }


@pytest.fixture(scope="module")
def site():
    server = WebServer(routes())
    yield server
    server.stop()


@pytest.fixture
def page(session, site, settings):
    """The session on a fresh form page, in its main window and top document,
    with short waits; windows that a test opened are closed afterwards."""
    settings.WAIT_TIMEOUT = 2.0
    settings.WAIT_FREQUENCY = 0.05
    settings.HEADLESS = True
    driver = session._driver
    session.frame()
    session._driver.get(site.url("/"))
    main = session._handles[0]
    yield session
    for attr in ("focused", "get_element", "get_elements", "run_js", "click", "set_key", "scroll"):
        session.__dict__.pop(attr, None)
    driver.__dict__.pop("implicitly_wait", None)
    driver.implicitly_wait(0)
    for handle in driver.window_handles:
        if handle != main:
            driver.switch_to.window(handle)
            driver.close()
    driver.switch_to.window(main)
    session._handles = [main]


def events(browser):
    """The lines of the page's log, read from whatever document the session is in."""
    text = browser._driver.execute_script(
        "return window.top.document.getElementById('log').textContent")
    return [line for line in text.split("\n") if line]


def names(browser, prefix):
    """The logged lines of one kind, without their position part."""
    return [line.split("@")[0] for line in events(browser) if line.startswith(prefix)]


def in_top_document(browser):
    """True when the session is in the top document of the page."""
    return browser._driver.execute_script("return window === window.top")


def renew(browser, element_id):
    """Replaces the element by a copy of itself: what was found before goes stale."""
    browser._driver.execute_script("renew(arguments[0])", element_id)


def stale_once(browser, element_id):
    """Makes the next search through `get_element` or `get_elements` for a
    selector that names the element hand out an element that the page
    replaces right after it was found, once."""
    from grammel import FP
    state = {"done": False}

    def spoiling(original):
        def search(selector, *args, **kwargs):
            found = original(selector, *args, **kwargs)
            named = isinstance(selector, (str, list, tuple)) and element_id in repr(selector)
            if not state["done"] and named and not isinstance(found, FP):
                state["done"] = True
                renew(browser, element_id)
            return found
        return search

    browser.get_element = spoiling(browser.get_element)
    browser.get_elements = spoiling(browser.get_elements)
    return state


def value_of(browser, element_id):
    return browser._driver.execute_script(
        "return document.getElementById(arguments[0]).value", element_id)


def chosen(browser, element_id):
    """The values of the chosen options of a select, joined by "|"."""
    return browser._driver.execute_script(
        "return Array.from(document.getElementById(arguments[0]).selectedOptions)"
        ".map(function (o) { return o.value; }).join('|')", element_id)


def watch_implicit_wait(browser, when_raised=None):
    """Records every implicit wait that the session sets; `when_raised` runs
    when a wait other than 0 is set."""
    driver = browser._driver
    original = driver.implicitly_wait
    seen = []

    def implicitly_wait(seconds):
        seen.append(seconds)
        original(seconds)
        if seconds and when_raised:
            when_raised()

    driver.implicitly_wait = implicitly_wait
    return seen
