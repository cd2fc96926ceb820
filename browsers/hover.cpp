// Hover: the mouse onto an element or to an offset from it.
#include "actions.hpp"

namespace browsers {

namespace {

// Builds two callbacks and leaves it to mouse_gesture to find the element and call them; both
// capture locals by reference, so they must not outlive this call.
py::object move_mouse(const Globals& g, py::object self, py::object selector, py::object x,
                      py::object y, py::object wait_timeout) {
    // Goes through the Python-level method with the same offsets and timeout, so an override of
    // move_mouse on self is honoured.
    auto again = [&](py::object element) {
        self.attr("move_mouse")(element, x, y, py::arg("wait_timeout") = wait_timeout);
    };
    auto gesture = [&](py::object el) {
        py::object chain = new_chain(g, self);
        // One non-zero offset is enough: x=5, y=0 takes the offset move with both values, while 0
        // or None for both means the plain move.
        bool offset = tessaly::truth(x) || tessaly::truth(y);
        if (offset) {
            chain.attr("move_to_element_with_offset")(el, x, y);
        } else {
            try {
                chain.attr("move_to_element")(el);
            } catch (py::error_already_set& e) {
                if (!e.matches(g["MoveTargetOutOfBoundsException"])) throw;
                self.attr("run_js")("arguments[0].scrollIntoView(true);", el);
            }
        }
        // The plain move aims at the centre, whatever the offsets' zeros are.
        py::object zero = py::int_(0);
        // The move is only queued so far: perform is handed over uncalled, along with the point
        // the chain aims at.
        gesture_when_reachable(g, self, MouseGesture::hover, el, offset ? x : zero,
                               offset ? y : zero, wait_timeout, chain.attr("perform"));
    };
    return mouse_gesture(g, self, selector, false, true, wait_timeout, again, gesture);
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
