// Double click and context menu, also on an element inside frames.
#include "actions.hpp"

namespace browsers {

namespace {

py::object double_click(const Globals& g, py::object self, py::object selector,
                        py::object wait_timeout) {
    auto search = [&]() -> py::object {
        return self.attr("get_element")(selector, true, true, py::arg("wait_timeout") = wait_timeout);
    };
    auto act = [&](py::object el) -> py::object {
        if (is_frame_pointer(g, el)) {
            walk_frame_path(self, el, wait_timeout, [&](py::object element) {
                self.attr("double_click")(element, wait_timeout);
            });
            return py::none();
        }
        entered_frames_into_view(self);
        py::object chain = new_chain(g, self);
        chain.attr("double_click")(el);
        chain.attr("perform")();  // one attempt: a refusal is the caller's
        return py::none();
    };
    return restart_on_stale(g, is_text(selector), wait_timeout, search, act);
}

py::object mouse_menu(const Globals& g, py::object self, py::object selector,
                      py::object wait_timeout) {
    auto search = [&]() -> py::object {
        return self.attr("get_element")(selector, false, false, py::arg("wait_timeout") = wait_timeout);
    };
    auto act = [&](py::object el) -> py::object {
        if (is_frame_pointer(g, el)) {
            walk_frame_path(self, el, wait_timeout, [&](py::object element) {
                self.attr("mouse_menu")(element, wait_timeout);
            });
            return py::none();
        }
        entered_frames_into_view(self);
        py::object chain = new_chain(g, self);
        chain.attr("context_click")(el);
        probe_call(g, chain.attr("perform"), g["JavascriptException"], wait_timeout,
                   scroll_of(self, el));
        return py::none();
    };
    return restart_on_stale(g, is_text(selector), wait_timeout, search, act);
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
