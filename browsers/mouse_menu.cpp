// Double click and context menu, also on an element inside frames.
#include "actions.hpp"

namespace browsers {

namespace {

// The context click with its own retries of a script error. `held`: the
// module, the chain's perform, the wait and the scroll between tries.
py::object context_click_retried(py::tuple held) {
    Globals g = Globals::of(held[0]);
    return probe_call(g, held[1], g["JavascriptException"], held[2], held[3]);
}

py::object double_click(const Globals& g, py::object self, py::object selector,
                        py::object wait_timeout) {
    auto again = [&](py::object element) { self.attr("double_click")(element, wait_timeout); };
    auto gesture = [&](py::object el) {
        py::object chain = point_chain(g, self);
        chain.attr("double_click")(el);
        // One attempt once reachable: a refusal of the driver is the caller's.
        gesture_when_reachable(g, self, MouseGesture::click, el, py::int_(0), py::int_(0),
                               wait_timeout, chain.attr("perform"));
    };
    return mouse_gesture(g, self, selector, true, true, wait_timeout, again, gesture);
}

py::object mouse_menu(const Globals& g, py::object self, py::object selector,
                      py::object wait_timeout) {
    auto again = [&](py::object element) { self.attr("mouse_menu")(element, wait_timeout); };
    auto gesture = [&](py::object el) {
        py::object chain = point_chain(g, self);
        chain.attr("context_click")(el);
        py::object perform = held_call(
            &context_click_retried,
            py::make_tuple(g.module(), chain.attr("perform"), wait_timeout, scroll_of(self, el)));
        gesture_when_reachable(g, self, MouseGesture::menu, el, py::int_(0), py::int_(0),
                               wait_timeout, perform);
    };
    return mouse_gesture(g, self, selector, false, false, wait_timeout, again, gesture);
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
