// Where a gesture made through the driver's chains lands. The driver's own
// click refuses an element that another one covers; its chains press
// whatever lies on top without a word. So a chain is sent only once the
// point it hits belongs to its element, waited for as the click waits for a
// covered element and refused, when the wait runs out, in the click's words;
// and a dialog the gesture opened is named by the read that follows it, as
// the address read after a click names it.
#include "actions.hpp"

namespace browsers {

namespace {

// The point: the centre of the element's first box clipped to the window,
// moved by the offsets (arguments 1 and 2), as the driver places the mouse
// on an element; an element outside the window is first scrolled in as the
// driver scrolls it. Null where the element may be used: what lies at the
// point is the element, something inside it (shadow trees and slots
// included) or a host whose closed tree may hold it. Null too where nothing
// can be told, which the chain then meets on its own: no box or a first box
// of no area, a point outside the window. Else the refusal's text naming
// what lies there.
const char* const kCoverScript =
    "var el = arguments[0], dx = +arguments[1] || 0, dy = +arguments[2] || 0;"
    "var win = el.ownerDocument.defaultView;"
    "function box() {"
    "  var rs = el.getClientRects();"
    "  if (!rs.length) return null;"
    "  var r = rs[0];"
    "  if (!r.width || !r.height) return null;"
    "  var l = Math.max(0, Math.min(r.left, r.right)),"
    "      t = Math.max(0, Math.min(r.top, r.bottom)),"
    "      w = Math.min(win.innerWidth, Math.max(r.left, r.right)),"
    "      h = Math.min(win.innerHeight, Math.max(r.top, r.bottom));"
    "  return l <= w && t <= h ? [Math.floor((l + w) / 2), Math.floor((t + h) / 2)] : undefined;"
    "}"
    "var at = box();"
    "if (at === undefined) { el.scrollIntoView(false); at = box(); }"
    "if (!at) return null;"
    "var x = at[0] + dx, y = at[1] + dy;"
    "var hit = el.ownerDocument.elementFromPoint(x, y);"
    "while (hit && hit.shadowRoot) {"
    "  var inner = hit.shadowRoot.elementFromPoint(x, y);"
    "  if (!inner || inner === hit) break;"
    "  hit = inner;"
    "}"
    "if (!hit) return null;"
    "function up(n) {"
    "  if (n.assignedSlot) return n.assignedSlot;"
    "  return n.nodeType === 11 && n.host ? n.host : n.parentNode;"
    "}"
    "for (var n = hit; n; n = up(n)) if (n === el) return null;"
    "if (!hit.shadowRoot)"
    "  for (var m = el; m; m = up(m)) if (m.nodeType === 11 && m.host === hit) return null;"
    "function shown(e) {"
    "  var html = e.namespaceURI === 'http://www.w3.org/1999/xhtml',"
    "      name = html ? e.localName : e.tagName, s = '<' + name;"
    "  for (var i = 0; i < e.attributes.length; i++) {"
    "    var a = e.attributes[i];"
    "    s += ' ' + a.name + '=\"' + a.value.replace(/\\s+/g, ' ').replace(/&/g, '&amp;')"
    "         .replace(/\"/g, '&quot;') + '\"';"
    "  }"
    "  s += '>';"
    "  if (html && /^(area|base|br|col|embed|hr|img|input|link|meta|source|track|wbr)$/"
    "      .test(name)) return s;"
    "  return s + (e.firstChild ? '...' : '') + '</' + name + '>';"
    "}"
    "return 'element click intercepted: Element ' + shown(el) + ' is not clickable at point ('"
    "  + x + ', ' + y + '). Other element would receive the click: ' + shown(hit);";

}  // namespace

void refuse_covered(const Globals& g, py::object self, py::handle el, py::handle dx,
                    py::handle dy) {
    py::object cover =
        self.attr("_driver").attr("execute_script")(py::str(kCoverScript), el, dx, dy);
    if (!cover.is_none()) raise_args(g["ElementClickInterceptedException"], py::make_tuple(cover));
}

namespace {

// One try: the refusal while the point is another element's, else the
// gesture. `held`: the module, the session, the element, the offsets and
// the gesture's call.
py::object gesture_once(py::tuple held) {
    refuse_covered(Globals::of(held[0]), held[1], held[2], held[3], held[4]);
    return held[5]();
}

}  // namespace

void gesture_when_reachable(const Globals& g, py::object self, py::object el, py::object dx,
                            py::object dy, py::handle wait_timeout, py::object gesture) {
    py::object wait = py::reinterpret_borrow<py::object>(wait_timeout);
    py::object call =
        held_call(&gesture_once, py::make_tuple(g.module(), self, el, dx, dy, gesture));
    probe_within(g, call, g["ElementClickInterceptedException"], wait, scroll_of(self, el, wait));
    try {
        // An accessor is read only when made an object.
        static_cast<void>(py::object(self.attr("_driver").attr("current_url")));
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"])) raise_dialog_open(g, e);
        // The gesture may have closed its window or frame: that is no failure of it.
        if (!e.matches(g["WebDriverException"])) throw;
    }
}

}  // namespace browsers
