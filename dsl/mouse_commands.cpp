// The mouse: CLICK (with offsets, on one or every match), DOUBLE_CLICK
// (optionally under a condition), MOUSE_MENU (the context menu) and HOVER.
#include "elements.hpp"

namespace dsl {

namespace {

// ---- CLICK ----

// Each selector's click reads the offsets and the wait as they stand when it runs.
py::object click_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_attr(g, self, "_selector", browser);
    // The returned values are dropped on purpose: the lambda below reads these three attributes
    // from self, so they must be resolved there before the first click runs.
    for (const char* attr : {"_offset_x", "_offset_y", "_multi_selector"})
        resolve_attr(g, self, attr, browser);
    // The lambda holds its own references to self and browser. _message is assigned only once the
    // whole run returns, so a click that raises leaves the previous messages in place.
    self.attr("_message") = each_selector(g, selectors, [self, browser](py::object x) {
        return browser.attr("click")(x, self.attr("_multi_selector"), self.attr("_offset_x"),
                                     self.attr("_offset_y"), self.attr("_wait_timeout"));
    });
    return py::none();
}

// Hands back what the last completed click_call stored. Nothing here creates _message, so it has
// to be set when the command is constructed.
py::object click_message(const Globals&, py::object self) { return self.attr("_message"); }

py::object click_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    out.append(pair("Мультиселектор", self.attr("_multi_selector")));
    // Both offsets go into one entry as an (x, y) tuple, unlike the one-attribute entries above.
    out.append(pair("Смещение",
                    printable(py::make_tuple(self.attr("_offset_x"), self.attr("_offset_y")))));
    return out;
}

// An offset as a script writes it: an integer (truth values included) as
// its decimal text, anything else in parentheses.
py::str offset_form(py::handle offset) {
    // PyLong_Check also accepts subclasses of int. An offset of -3 gives -3, while 2.5 falls
    // through to the parenthesised form.
    if (PyLong_Check(offset.ptr())) return py::str(offset);
    py::object text = py::str("(") + printable(offset) + py::str(")");
    return py::str(text);
}

py::object click_repr(const Globals&, py::object self) {
    py::str selectors = joined_forms(self.attr("_selector"), ",");
    py::object x = self.attr("_offset_x"), y = self.attr("_offset_y");
    // Offsets are left out only when both are false. With x = 10 and y = 0 both are written:
    // offset_x=10, offset_y=0. The multi-selector flag and the wait are not shown in either form.
    if (!truth(x) && !truth(y)) return call_form("CLICK", selectors);
    py::object inner = selectors + py::str(", offset_x=") + offset_form(x) +
                       py::str(", offset_y=") + offset_form(y);
    return call_form("CLICK", inner);
}

// ---- DOUBLE_CLICK ----

// A condition that is none does not hold the double click back; any other
// false value skips it.
py::object double_click_call(const Globals& g, py::object self, py::object browser) {
    // The selector is resolved ahead of the condition, so one that fails to resolve raises even
    // where the condition would have skipped the click.
    py::object selectors = resolve_attr(g, self, "_selector", browser);
    py::object condition = resolve_attr(g, self, "_expression", browser);
    if (!condition.is_none() && !truth(condition)) return py::none();
    // Unlike CLICK, the result of the run is discarded; this command keeps no messages.
    each_selector(g, selectors, [self, browser](py::object x) {
        return browser.attr("double_click")(x, self.attr("_wait_timeout"));
    });
    return py::none();
}

py::object double_click_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    out.append(pair("Предикат", self.attr("_expression")));
    return out;
}

// The condition is not part of this form, so two commands that differ only in it print alike;
// double_click_debug does show it.
py::object double_click_repr(const Globals&, py::object self) {
    return call_form("DOUBLE_CLICK", joined_forms(self.attr("_selector"), ","));
}

// ---- MOUSE_MENU, HOVER ----

py::object selector_debug(const Globals&, py::object self) {
    // Serves both MOUSE_MENU and HOVER, which have only a selector to report.
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    return out;
}

py::object mouse_menu_call(const Globals& g, py::object self, py::object browser) {
    // The resolved selector goes to the browser in a single call, not through each_selector as in
    // the click commands.
    py::object selector = resolve_attr(g, self, "_selector", browser);
    browser.attr("mouse_menu")(selector, self.attr("_wait_timeout"));
    return py::none();
}

py::object mouse_menu_repr(const Globals&, py::object self) {
    // _selector is printed as one value here, where the click commands join several with commas.
    return call_form("MOUSE_MENU", printable(self.attr("_selector")));
}

// No offsets: the pointer goes onto the element itself.
py::object hover_call(const Globals& g, py::object self, py::object browser) {
    py::object selector = resolve_attr(g, self, "_selector", browser);
    // The wait is passed by name, which leaves any other parameter of move_mouse at its default.
    browser.attr("move_mouse")(selector, py::arg("wait_timeout") = self.attr("_wait_timeout"));
    return py::none();
}

py::object hover_repr(const Globals&, py::object self) {
    return call_form("HOVER", printable(self.attr("_selector")));
}

}  // namespace

// Only adds methods to the builder: the constructor that sets the selector, offsets, wait and
// _message, and the final build, are left to the caller.
void click_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &click_call);
    add_stored_wait(b, g);
    add_method(b, g, "message", &click_message);
    add_method(b, g, "debug_data", &click_debug);
    // CLICK passes 5 here, the other three commands 2.
    add_selector_weight(b, g, "_selector", 5);
    add_method(b, g, "__repr__", &click_repr);
}

void double_click_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &double_click_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &double_click_debug);
    add_selector_weight(b, g, "_selector", 2);
    add_method(b, g, "__repr__", &double_click_repr);
}

void mouse_menu_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &mouse_menu_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &selector_debug);
    add_selector_weight(b, g, "_selector", 2);
    add_method(b, g, "__repr__", &mouse_menu_repr);
}

// Differs from the MOUSE_MENU set only in its call and its printed form.
void hover_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &hover_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &selector_debug);
    add_selector_weight(b, g, "_selector", 2);
    add_method(b, g, "__repr__", &hover_repr);
}

}  // namespace dsl
