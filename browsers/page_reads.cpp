// The states and property reads of many elements, each in one page script:
// a pass over a list costs one WebDriver round trip, not one per element.
// Each answer is the one the client's own call gives for that element:
// is_enabled() (form controls that are disabled, by themselves, an option
// group or a field set), is_displayed() and get_attribute() (the client's own
// page atoms), get_property() and value_of_css_property(). An attribute the
// element lacks reads as None; the value of a form field is its current
// value, and checked and selected its current state, as the client reads them.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "location.hpp"

namespace browsers {

namespace {

// The state of one element as the client's is_enabled() and is_displayed()
// answer it.
const char* const kStateFunctions = R"JS(
var shown = (%SHOWN%);
var controls = {BUTTON: 1, INPUT: 1, OPTGROUP: 1, OPTION: 1, SELECT: 1, TEXTAREA: 1};
function enabled(el) {
  return !(controls[String(el.tagName).toUpperCase()] && el.matches(':disabled'));
}
function holds(el, wantEnabled, wantShown) {
  if (wantEnabled && !enabled(el)) return false;
  return !wantShown || !!shown(el);
}
)JS";

// The read of one element as the client's calls answer it.
const char* const kReadFunctions = R"JS(
var attribute = (%ATTRIBUTE%);
var fields = {INPUT: 1, TEXTAREA: 1, SELECT: 1};
var states = {checked: 1, selected: 1};
var valued = ['input', 'textarea', 'select', 'progress', 'param'];
function byTag(el) {
  var tag = String(el.tagName).toLowerCase();
  if (valued.indexOf(tag) >= 0) return 'value';
  return tag == 'option' ? 'selected' : 'textContent';
}
function colour(text) {
  var m = /^rgb\((\d+), (\d+), (\d+)\)$/.exec(text);
  return m ? 'rgba(' + m[1] + ', ' + m[2] + ', ' + m[3] + ', 1)' : text;
}
function read(el, how, name) {
  if (how == 'value_of_css_property') {
    var style = window.getComputedStyle(el);
    var css = style.getPropertyValue(name);
    if (!css && typeof style[name] == 'string') css = style[name];
    return colour(css);
  }
  if (how == 'get_attribute') {
    var lower = String(name).toLowerCase();
    var current = states[lower] || (lower == 'value' && fields[String(el.tagName).toUpperCase()]);
    if (!current && !el.hasAttribute(name)) return null;
    return attribute(el, name);
  }
  if (how === null) name = byTag(el);
  var value = el[name];
  return value === undefined ? null : value;
}
)JS";

const char* const kStatesTail = R"JS(
var wantEnabled = arguments[1], wantShown = arguments[2];
return arguments[0].map(function (el) { return holds(el, wantEnabled, wantShown); });)JS";

const char* const kReadsTail = R"JS(
var how = arguments[1], name = arguments[2];
return arguments[0].map(function (el) { return read(el, how, name); });)JS";

// The states of the matches and, when asked, the reads of those in the
// state: [matches, states, values or null].
const char* const kProbeFunctions = R"JS(
var wantEnabled = arguments[1], wantShown = arguments[2];
var reading = arguments[3], how = arguments[4], name = arguments[5];
function probed(found) {
  var states = found.map(function (el) { return holds(el, wantEnabled, wantShown); });
  var values = !reading ? null : found.map(function (el, i) {
    return states[i] ? read(el, how, name) : null;
  });
  return [found, states, values];
}
)JS";

// The search as the driver makes it (querySelectorAll; an ordered XPath
// snapshot of elements only; for a tag name, every element of that tag, of
// which the driver's search names some), then probed. null where the
// driver's own search must answer (an invalid selector, an XPath result that
// is no element).
const char* const kSearchTail = R"JS(
var strategy = arguments[0][0], selector = arguments[0][1];
var found = [];
try {
  if (strategy == 'css selector') {
    found = Array.prototype.slice.call(document.querySelectorAll(selector));
  } else if (strategy == 'tag name') {
    var tag = String(selector).toLowerCase();
    found = Array.prototype.filter.call(document.getElementsByTagName('*'), function (el) {
      return String(el.tagName).toLowerCase() == tag;
    });
  } else {
    var r = document.evaluate(selector, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    for (var i = 0; i < r.snapshotLength; i++) {
      var node = r.snapshotItem(i);
      if (node.nodeType != 1) return null;
      found.push(node);
    }
  }
} catch (e) {
  return null;
}
return probed(found);)JS";

// An XPath inside a shadow root, which is no context node of the page's
// XPath: a node inside it is, and from there "/" is the shadow root, so a
// relative path (the steps the language makes) is taken from there. Any
// other XPath finds nothing there, as the driver's search refuses it.
const char* const kShadowXPathFunction = R"JS(
function inShadowRoot(root, xpath) {
  var found = [];
  if (String(xpath).slice(0, 2) != './' || !root.firstChild) return found;
  var r = document.evaluate(String(xpath).slice(1), root.firstChild, null,
                            XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
  for (var i = 0; i < r.snapshotLength; i++) {
    if (r.snapshotItem(i).nodeType != 1) return [];
    found.push(r.snapshotItem(i));
  }
  return found;
}
)JS";

const char* const kShadowXPathTail = R"JS(
try {
  return inShadowRoot(arguments[0].shadowRoot, arguments[1]);
} catch (e) {
  return [];
})JS";

// A composite selector searched as the driver searches it step by step:
// each step (index, strategy, value) inside every element the step before
// found, from the document first, distinct elements in the order first
// found; a step the driver refuses from an element finds nothing there.
// From each parent on its own, a later step is searched among the parent's
// descendants and, where they hold no match, in its open shadow root; on a
// shadow path a host only in its shadow root, a parent that is no host among
// its descendants. The index picks among the matches of the place searched.
// Every step must find something; the place of the first step that found
// nothing, or the probed matches; null for a step the page cannot parse,
// which the driver's search names.
const char* const kCompositeTail = R"JS(
var steps = arguments[0].steps, shadowPath = arguments[0].shadowPath;
function search(root, step) {
  var found = [];
  if (step[1] == 'css selector') {
    found = Array.prototype.slice.call(root.querySelectorAll(step[2]));
  } else if (root instanceof ShadowRoot) {
    found = inShadowRoot(root, step[2]);
  } else {
    var r = document.evaluate(step[2], root, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    for (var i = 0; i < r.snapshotLength; i++) {
      if (r.snapshotItem(i).nodeType != 1) return [];
      found.push(r.snapshotItem(i));
    }
  }
  return found;
}
function within(root, step, inside) {
  var found = inside && shadowPath && root.shadowRoot ? [] : search(root, step);
  if (inside && !found.length && root.shadowRoot) found = search(root.shadowRoot, step);
  if (step[0] === null) return found;
  var at = step[0] < 0 ? found.length + step[0] : step[0];
  return at >= 0 && at < found.length ? [found[at]] : [];
}
function fromParents(parents, step) {
  var seen = new Set(), all = [];
  parents.forEach(function (parent) {
    within(parent, step, true).forEach(function (el) {
      if (!seen.has(el)) {
        seen.add(el);
        all.push(el);
      }
    });
  });
  return all;
}
var found, k = 1;
try {
  found = within(document, steps[0], false);
  if (!found.length) return 0;
  while (steps.length - k >= 2) {
    var heads = fromParents(found, steps[k]);
    if (!heads.length) return k;
    found = fromParents(heads, steps[k + 1]);
    if (!found.length) return k + 1;
    k += 2;
  }
  if (k < steps.length) {
    found = fromParents(found, steps[k]);
    if (!found.length) return k;
  }
} catch (e) {
  return null;
}
return probed(found);)JS";

// The client's page atom, as its own calls send it.
std::string client_atom(const char* file) {
    py::object data = py::module_::import("pkgutil")
                          .attr("get_data")("selenium.webdriver.remote", file);
    return data.attr("decode")("utf8").cast<std::string>();
}

// The client's atom builds its whole library on every call before it calls
// its entry, about 0.5 ms in the page each time: a script over many elements
// builds it once and calls the same entry per element, as the atom itself
// would (with no `this`). An atom of another make is called whole.
const char* const kAtomCall = "return this._.apply(null, arguments);";

std::string built_once(const std::string& atom) {
    std::size_t at = atom.find(kAtomCall);
    if (at == std::string::npos || atom.find(kAtomCall, at + 1) != std::string::npos) return atom;
    std::string built = atom;
    built.replace(at, std::char_traits<char>::length(kAtomCall), "return this._;");
    return "(function () {\nvar entry = (" + built +
           ")();\nreturn function () { return entry.apply(null, arguments); };\n})()";
}

void put_atom(std::string& text, const char* mark, const char* file) {
    std::size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(mark), built_once(client_atom(file)));
}

std::string script_of(std::initializer_list<const char*> parts) {
    std::string text = "/* element states and reads */";
    for (const char* part : parts) text += part;
    put_atom(text, "%SHOWN%", "isDisplayed.js");
    put_atom(text, "%ATTRIBUTE%", "getAttribute.js");
    return text;
}

// Made once and kept as plain text; a race under the GIL only makes it twice.
const std::string& states_script() {
    static std::string text;
    if (text.empty()) text = script_of({kStateFunctions, kStatesTail});
    return text;
}

const std::string& reads_script() {
    static std::string text;
    if (text.empty()) text = script_of({kReadFunctions, kReadsTail});
    return text;
}

const std::string& search_script() {
    static std::string text;
    if (text.empty()) text = script_of({kStateFunctions, kReadFunctions, kProbeFunctions, kSearchTail});
    return text;
}

const std::string& composite_script() {
    static std::string text;
    if (text.empty())
        text = script_of({kStateFunctions, kReadFunctions, kProbeFunctions, kShadowXPathFunction,
                          kCompositeTail});
    return text;
}

const std::string& shadow_xpath_script() {
    static std::string text;
    if (text.empty()) text = script_of({kShadowXPathFunction, kShadowXPathTail});
    return text;
}

py::list picked(py::handle elements, const std::vector<py::ssize_t>& places) {
    py::list out;
    for (py::ssize_t i : places) out.append(py::reinterpret_borrow<py::object>(elements)[py::int_(i)]);
    return out;
}

double frequency_of(const Globals& g) {
    return py::float_(abs_or_default(py::none(), g["CONFIG"].attr("WAIT_FREQUENCY"))).cast<double>();
}

}  // namespace

namespace {

bool all_instances(py::handle elements, py::handle element_class) {
    for (py::handle el : elements)
        if (!is_instance(el, element_class)) return false;
    return true;
}

}  // namespace

bool scriptable(const Globals& g, py::handle elements) {
    return all_instances(elements, g["WebElement"]);
}

py::list element_states(py::handle driver, py::handle elements, bool enabled, bool displayed) {
    py::list list = py::list(py::reinterpret_borrow<py::object>(elements));
    return py::list(driver.attr("execute_script")(py::str(states_script()), list,
                                                  py::bool_(enabled), py::bool_(displayed)));
}

namespace {

// The read method and name of a property spec; (None, None) for the
// property by tag.
std::pair<py::object, py::object> read_method(py::handle properti) {
    if (!tessaly::truth(properti)) return {py::none(), py::none()};
    py::tuple pair = py::tuple(get_property_method(py::reinterpret_borrow<py::object>(properti)));
    return {pair[0], pair[1]};
}

}  // namespace

py::list element_values(py::handle driver, py::handle elements, py::handle properti) {
    auto how = read_method(properti);
    py::list list = py::list(py::reinterpret_borrow<py::object>(elements));
    return py::list(driver.attr("execute_script")(py::str(reads_script()), list, how.first, how.second));
}

namespace {

py::object probe_in_page(py::handle driver, const std::string& script, py::object what, bool enabled,
                         bool displayed, bool reading, py::handle properti) {
    auto how = reading ? read_method(properti) : std::pair<py::object, py::object>{py::none(), py::none()};
    return driver.attr("execute_script")(py::str(script), what, py::bool_(enabled), py::bool_(displayed),
                                         py::bool_(reading), how.first, how.second);
}

}  // namespace

py::object search_in_page(py::handle driver, py::handle strategy, py::handle value, bool enabled,
                          bool displayed, bool reading, py::handle properti) {
    py::list what;
    what.append(strategy);
    what.append(value);
    return probe_in_page(driver, search_script(), what, enabled, displayed, reading, properti);
}

py::object composite_in_page(py::handle driver, py::handle search, bool enabled, bool displayed,
                             bool reading, py::handle properti) {
    return probe_in_page(driver, composite_script(), py::reinterpret_borrow<py::object>(search), enabled,
                         displayed, reading, properti);
}

py::list shadow_hosts(py::handle driver, py::handle elements) {
    const char* script = "return arguments[0].map(function (el) { return !!el.shadowRoot; });";
    return py::list(driver.attr("execute_script")(py::str(script),
                                                  py::list(py::reinterpret_borrow<py::object>(elements))));
}

py::list xpath_in_shadow_root(py::handle driver, py::handle host, py::handle xpath) {
    return py::list(driver.attr("execute_script")(py::str(shadow_xpath_script()), host, xpath));
}

py::list wait_states(const Globals& g, py::handle driver, py::handle found, bool enabled,
                     bool displayed, double timeout) {
    py::ssize_t n = py::len(found);
    py::list results;
    std::vector<py::ssize_t> pending;
    for (py::ssize_t i = 0; i < n; ++i) {
        results.append(py::none());
        pending.push_back(i);
    }
    tessaly::Poll poll(timeout);
    while (!pending.empty() && !poll.expired()) {
        std::vector<py::ssize_t> still;
        try {
            py::list states = element_states(driver, picked(found, pending), enabled, displayed);
            for (std::size_t k = 0; k < pending.size(); ++k) {
                if (tessaly::truth(states[k]))
                    results[pending[k]] = py::reinterpret_borrow<py::object>(found)[py::int_(pending[k])];
                else
                    still.push_back(pending[k]);
            }
        } catch (py::error_already_set& e) {
            if (!e.matches(g["NoSuchElementException"])) throw;
            still = pending;
        }
        pending.swap(still);
        if (pending.empty() || !poll.pause(frequency_of(g))) break;
    }
    return results;
}

py::list read_values_waiting(const Globals& g, py::handle driver, py::handle elements,
                             py::handle properti, double timeout) {
    tessaly::Poll poll(timeout);
    while (!poll.expired()) {
        try {
            return element_values(driver, elements, properti);
        } catch (py::error_already_set& e) {
            if (!e.matches(g["NoSuchElementException"])) throw;
        }
        if (!poll.pause(frequency_of(g))) break;
    }
    py::list unread;
    for (py::ssize_t i = 0, n = py::len(elements); i < n; ++i) unread.append(py::none());
    return unread;
}

bool pause_before_search(const Globals& g, const tessaly::Poll& poll) {
    return poll.pause(frequency_of(g));
}

}  // namespace browsers
