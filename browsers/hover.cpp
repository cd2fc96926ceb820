// Hover: the mouse pointer onto an element or to an offset from it.
#include "actions.hpp"

namespace browsers {

namespace {

py::object move_mouse(const Globals& g, py::object self, py::object selector, py::object x,
                      py::object y, py::object wait_timeout) {
    auto search = [&]() -> py::object {
        return self.attr("get_element")(selector, false, true, py::arg("wait_timeout") = wait_timeout);
    };
    auto act = [&](py::object el) -> py::object {
        if (is_frame_pointer(g, el)) {
            walk_frame_path(self, el, wait_timeout, [&](py::object element) {
                self.attr("move_mouse")(element, x, y, py::arg("wait_timeout") = wait_timeout);
            });
            return py::none();
        }
        entered_frames_into_view(self);
        py::object chain = new_chain(g, self);
        if (py::bool_(x) || py::bool_(y)) {
            chain.attr("move_to_element_with_offset")(el, x, y);
        } else {
            try {
                chain.attr("move_to_element")(el);
            } catch (py::error_already_set& e) {
                if (!e.matches(g["MoveTargetOutOfBoundsException"])) throw;
                self.attr("run_js")("arguments[0].scrollIntoView(true);", el);
            }
        }
        chain.attr("perform")();
        return py::none();
    };
    return restart_on_stale(g, is_text(selector), wait_timeout, search, act);
}

}  // namespace

void add_hover_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "move_mouse",
        [g](py::object self, py::object selector, py::object x, py::object y,
            py::object wait_timeout) { return move_mouse(g, self, selector, x, y, wait_timeout); },
        py::arg("self"), py::arg("selector"), py::arg("x") = 0, py::arg("y") = 0,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
