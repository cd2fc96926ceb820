// Where a gesture made through the driver's chains lands. The driver's own
// click refuses an element that another one covers, in its document or in
// one around its frame; its chains press whatever lies on top without a
// word. So a chain is sent only once the point it hits belongs to its
// element, waited for as the click waits for a covered element and refused,
// when the wait runs out, in the click's words (in the gesture's own where
// it clicks nothing); and a dialog the gesture opened is named by the read
// that follows it, as the address read after a click names it.
#include "actions.hpp"

namespace browsers {

namespace {

// The point: the centre of the element's first box clipped to the window,
// moved by the offsets (arguments 1 and 2), as the driver places the mouse
// on an element; an element outside the window is first scrolled in as the
// driver scrolls it. A point the offsets move out of the element's own
// boxes (out of its shape, where a transform turns it inside them) is no
// point of the element's: the gesture lands on whatever lies there, as the
// driver's chain lands. Inside them, the point is looked at
// in the element's document and then in each document around it, through
// the frame element that holds the one before (as far as a document of
// another origin, which cannot be seen from inside): the first that has
// another element there covers it; a point outside one of their windows
// (a scroll of the page around the frame has taken it there) is scrolled
// in first, as the driver scrolls to the element it clicks. Null where the
// element may be used: what lies at the point is the element, something
// inside it (shadow trees and slots included) or a host whose closed tree
// may hold it; and in each document around, the frame element. Null too
// where nothing can be told, which the chain then meets on its own: no box
// or a first box of no area, a point still outside a window. Else [the
// element or frame element covered, the point in its document, x and y,
// and what lies there], each element as the driver shows one in its
// refusal.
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
    "function hit_at(doc, x, y) {"
    "  var hit = doc.elementFromPoint(x, y);"
    "  while (hit && hit.shadowRoot) {"
    "    var inner = hit.shadowRoot.elementFromPoint(x, y);"
    "    if (!inner || inner === hit) break;"
    "    hit = inner;"
    "  }"
    "  return hit;"
    "}"
    "function up(n) {"
    "  if (n.assignedSlot) return n.assignedSlot;"
    "  return n.nodeType === 11 && n.host ? n.host : n.parentNode;"
    "}"
    "function reaches(target, hit) {"
    "  for (var n = hit; n; n = up(n)) if (n === target) return true;"
    "  if (!hit.shadowRoot)"
    "    for (var m = target; m; m = up(m)) if (m.nodeType === 11 && m.host === hit) return true;"
    "  return false;"
    "}"
    "function shown(e) {"
    "  var html = e.namespaceURI === 'http://www.w3.org/1999/xhtml',"
    "      name = html ? e.localName : e.tagName, s = '<' + name;"
    "  for (var i = 0; i < e.attributes.length; i++) {"
    "    var a = e.attributes[i];"
    "    s += ' ' + a.name + '=\"' + a.value.replace(/\\s+/g, ' ').replace(/&/g, '&amp;')"
    "         .replace(/\"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;') + '\"';"
    "  }"
    "  s += '>';"
    "  if (html && /^(area|base|br|col|embed|hr|img|input|link|meta|source|track|wbr)$/"
    "      .test(name)) return s;"
    "  return s + (e.firstChild ? '...' : '') + '</' + name + '>';"
    "}"
    "function cover() {"
    "  var x = at[0] + dx, y = at[1] + dy;"
    "  if (dx || dy) {"
    "    var rs = el.getClientRects(), own = false;"
    "    for (var i = 0; i < rs.length; i++)"
    "      if (rs[i].left <= x && x < rs[i].right && rs[i].top <= y && y < rs[i].bottom) own = true;"
    "    var root = el.getRootNode();"
    "    if (own && root.elementsFromPoint) own = root.elementsFromPoint(x, y).indexOf(el) >= 0;"
    "    if (!own) return null;"
    "  }"
    "  for (var target = el, w = win;;) {"
    "    if (x < 0 || y < 0 || x >= w.innerWidth || y >= w.innerHeight) return undefined;"
    "    var hit = hit_at(w.document, x, y);"
    "    if (!hit) return null;"
    "    if (!reaches(target, hit)) return [shown(target), Math.floor(x), Math.floor(y), shown(hit)];"
    "    var frame = null;"
    "    try { frame = w.frameElement; } catch (e) {}"
    "    if (!frame) return null;"
    "    var r = frame.getBoundingClientRect(),"
    "        st = frame.ownerDocument.defaultView.getComputedStyle(frame);"
    "    x += r.left + frame.clientLeft + (parseFloat(st.paddingLeft) || 0);"
    "    y += r.top + frame.clientTop + (parseFloat(st.paddingTop) || 0);"
    "    target = frame; w = frame.ownerDocument.defaultView;"
    "  }"
    "}"
    "var found = cover();"
    "if (found === undefined) { el.scrollIntoView(false); at = box(); found = at && cover(); }"
    "return found || null;";

// The refusal of each gesture, filled with the element, the point and what
// lies there: a click's in the driver's own words, as its click refuses.
const char* refusal_words(MouseGesture gesture) {
    switch (gesture) {
        case MouseGesture::hover:
            return "Наведение мыши на элемент {0} невозможно: точку ({1}, {2}) закрывает "
                   "другой элемент {3}";
        case MouseGesture::menu:
            return "Контекстное меню элемента {0} не открыть: точку ({1}, {2}) закрывает "
                   "другой элемент {3}";
        case MouseGesture::click:
            break;
    }
    return "element click intercepted: Element {0} is not clickable at point ({1}, {2}). "
           "Other element would receive the click: {3}";
}

}  // namespace

void refuse_covered(const Globals& g, py::object self, MouseGesture gesture, py::handle el,
                    py::handle dx, py::handle dy) {
    py::object cover =
        self.attr("_driver").attr("execute_script")(py::str(kCoverScript), el, dx, dy);
    if (cover.is_none()) return;
    py::str words = py::str(refusal_words(gesture)).attr("format")(*cover);
    // Every gesture's refusal is ridden out as a covered click's is: the
    // chains' own refusals (an element of no size) are not.
    raise_args(g["ElementClickInterceptedException"], py::make_tuple(words));
}

namespace {

// One try: the refusal while the point is another element's, else the
// gesture. `held`: the module, the session, the gesture's kind, the
// element, the offsets and the gesture's call.
py::object gesture_once(py::tuple held) {
    auto gesture = static_cast<MouseGesture>(held[2].cast<int>());
    refuse_covered(Globals::of(held[0]), held[1], gesture, held[3], held[4], held[5]);
    return held[6]();
}

}  // namespace

void gesture_when_reachable(const Globals& g, py::object self, MouseGesture gesture, py::object el,
                            py::object dx, py::object dy, py::handle wait_timeout,
                            py::object perform) {
    py::object wait = py::reinterpret_borrow<py::object>(wait_timeout);
    py::object call = held_call(
        &gesture_once, py::make_tuple(g.module(), self, py::int_(static_cast<int>(gesture)), el,
                                      dx, dy, perform));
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
