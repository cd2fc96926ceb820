// Double click and context menu, also on an element inside frames.
#include "actions.hpp"

namespace browsers {

namespace {

py::object double_click(const Globals& g, py::object self, py::object selector,
                        py::object wait_timeout) {
    auto again = [&](py::object element) { self.attr("double_click")(element, wait_timeout); };
    auto gesture = [&](py::object el) {
        py::object chain = point_chain(g, self);
        chain.attr("double_click")(el);
        chain.attr("perform")();  // one attempt: a refusal is the caller's
    };
    return pointer_gesture(g, self, selector, true, true, wait_timeout, again, gesture);
}

py::object mouse_menu(const Globals& g, py::object self, py::object selector,
                      py::object wait_timeout) {
    auto again = [&](py::object element) { self.attr("mouse_menu")(element, wait_timeout); };
    auto gesture = [&](py::object el) {
        py::object chain = point_chain(g, self);
        chain.attr("context_click")(el);
        probe_call(g, chain.attr("perform"), g["JavascriptException"], wait_timeout,
                   scroll_of(self, el));
    };
    return pointer_gesture(g, self, selector, false, false, wait_timeout, again, gesture);
}

}  // namespace

void add_mouse_menu_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "double_click",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return double_click(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("wait_timeout") = py::none());
    b.method(
        "mouse_menu",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return mouse_menu(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
