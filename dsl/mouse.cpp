// The mouse: CLICK (with offsets, on one or every match), DOUBLE_CLICK
// (optionally under a condition), MOUSE_MENU (the context menu) and HOVER.
#include "elements.hpp"

namespace dsl {

namespace {

// ---- CLICK ----

// Each selector's click reads the offsets and the wait as they stand when it runs.
py::object click_each(py::tuple held, py::object x) {
    py::object self = held[0], browser = held[1];
    return browser.attr("click")(x, self.attr("_multi_selector"), self.attr("_offset_x"),
                                 self.attr("_offset_y"), self.attr("_wait_timeout"));
}

py::object click_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_selector(g, self, "_selector", browser);
    for (const char* attr : {"_offset_x", "_offset_y", "_multi_selector"})
        resolve_attr(g, self, attr, browser);
    self.attr("_message") = each_selector(g, selectors, &click_each, self, browser);
    return py::none();
}

py::object click_message(const Globals&, py::object self) { return self.attr("_message"); }

py::object click_debug(const Globals&, py::object self) {
    py::list out = labelled(self, {{"Селектор", "_selector"}, {"Мультиселектор", "_multi_selector"}});
    out.append(pair("Смещение",
                    printable(py::make_tuple(self.attr("_offset_x"), self.attr("_offset_y")))));
    return out;
}

// An offset as a script writes it: an integer (truth values included) as
// its decimal text, anything else in parentheses.
py::str offset_form(py::handle offset) {
    if (PyLong_Check(offset.ptr())) return py::str(offset);
    py::object text = py::str("(") + printable(offset) + py::str(")");
    return py::str(text);
}

py::object click_repr(py::handle self) {
    py::str selectors = joined_forms(self.attr("_selector"), ",");
    py::object x = self.attr("_offset_x"), y = self.attr("_offset_y");
    if (!truth(x) && !truth(y)) return call_form("CLICK", selectors);
    py::object inner = selectors + py::str(", offset_x=") + offset_form(x) +
                       py::str(", offset_y=") + offset_form(y);
    return call_form("CLICK", inner);
}

void no_message_yet(py::handle self, const Bound&) { self.attr("_message") = py::list(); }

// ---- DOUBLE_CLICK ----

py::object double_click_each(py::tuple held, py::object x) {
    return held[1].attr("double_click")(x, held[0].attr("_wait_timeout"));
}

// A condition that is none does not hold the double click back; any other
// false value skips it.
py::object double_click_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_selector(g, self, "_selector", browser);
    py::object condition = resolve_attr(g, self, "_expression", browser);
    if (!condition.is_none() && !truth(condition)) return py::none();
    each_selector(g, selectors, &double_click_each, self, browser);
    return py::none();
}

// ---- MOUSE_MENU, HOVER ----

py::object mouse_menu_call(const Globals& g, py::object self, py::object browser) {
    py::object selector = resolve_selector(g, self, "_selector", browser);
    browser.attr("mouse_menu")(selector, self.attr("_wait_timeout"));
    return py::none();
}

// No offsets: the mouse goes onto the element itself.
py::object hover_call(const Globals& g, py::object self, py::object browser) {
    py::object selector = resolve_selector(g, self, "_selector", browser);
    browser.attr("move_mouse")(selector, py::arg("wait_timeout") = self.attr("_wait_timeout"));
    return py::none();
}

// MOUSE_MENU and HOVER: one selector, shown as written.
py::object one_selector_command(ModuleInit& init, const Globals& g, const char* name, Call call) {
    return element_command(init, g,
                           {.name = name,
                            .params = {required("selector"), wait("_wait_timeout")},
                            .call = call,
                            .debug = {{"Селектор", "_selector"}},
                            .weight = 2,
                            .repr = args_shown(name, {"_selector"})});
}

}  // namespace

py::object make_click(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "CLICK",
         .params = {variadic("selector"), optional("offset_x", py::int_(0)),
                    optional("offset_y", py::int_(0)),
                    optional("multi_selector", py::bool_(false)), wait("_wait_timeout")},
         .call = &click_call,
         .methods = {{"message", &click_message}, {"debug_data", &click_debug}},
         .weight = 5,
         .repr = &click_repr,
         .extras = &no_message_yet});
}

py::object make_double_click(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "DOUBLE_CLICK",
         .params = {variadic("selector"), optional("expression", py::none()),
                    wait("_wait_timeout")},
         .call = &double_click_call,
         .debug = {{"Селектор", "_selector"}, {"Предикат", "_expression"}},
         .weight = 2,
         .repr = selectors_shown("DOUBLE_CLICK", false)});
}

py::object make_mouse_menu(ModuleInit& init, const Globals& g) {
    return one_selector_command(init, g, "MOUSE_MENU", &mouse_menu_call);
}

py::object make_hover(ModuleInit& init, const Globals& g) {
    return one_selector_command(init, g, "HOVER", &hover_call);
}

}  // namespace dsl
