// Focus and scrolling: the input focus of the browser window, and bringing
// an element (or every level of a frame path) into the viewport with the
// mouse on it and a wheel step of half the window.
#include "actions.hpp"

namespace browsers {

namespace {

const char* const kIntoView = "arguments[0].scrollIntoView(true);";

struct Size {
    py::object h;
    py::object w;
};

Size halves(py::handle rect) {
    py::object two = py::int_(2);
    py::object h = py::reinterpret_steal<py::object>(PyNumber_FloorDivide(rect[py::int_(2)].ptr(), two.ptr()));
    if (!h) throw py::error_already_set();
    py::object w = py::reinterpret_steal<py::object>(PyNumber_FloorDivide(rect[py::int_(3)].ptr(), two.ptr()));
    if (!w) throw py::error_already_set();
    return {h, w};
}

void wheel(const Globals& g, py::handle self, const Size& half) {
    py::object chain = new_chain(g, self);
    chain.attr("scroll_by_amount")(half.w, half.h);
    chain.attr("perform")();
}

// The mouse onto the element and the wheel step. True when the gesture
// went through; an element outside the viewport is scrolled to by script
// first and then gets the wheel step alone.
bool scroll_to(const Globals& g, py::object self, py::object element, const Size& half) {
    try {
        py::object chain = new_chain(g, self);
        chain.attr("move_to_element")(element);
        chain.attr("scroll_by_amount")(half.w, half.h);
        chain.attr("perform")();
        return true;
    } catch (py::error_already_set& e) {
        if (!e.matches(g["MoveTargetOutOfBoundsException"])) throw;
    }
    self.attr("run_js")(kIntoView, element);
    wheel(g, self, half);
    return false;
}

// True while a frame pointer is being bound (its own scroll).
bool binding(py::handle pointer) {
    PyObject* fields = PyObject_GenericGetDict(pointer.ptr(), nullptr);
    if (!fields) throw py::error_already_set();
    py::object d = py::reinterpret_steal<py::object>(fields);
    PyObject* mark = PyDict_GetItemWithError(d.ptr(), py::str("_binding").ptr());
    if (!mark) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return false;
    }
    return tessaly::truth(py::reinterpret_borrow<py::object>(mark));
}

void walk_scrolling(const Globals& g, py::object self, py::object pointer, py::object wait_timeout,
                    py::object rect) {
    Size half = halves(rect);
    for (py::handle part : path_parts(g, pointer)) {
        // Every level is waited for as shown, the element at the end too.
        py::object element = self.attr("get_element")(part, true, false,
                                                      py::arg("wait_timeout") = wait_timeout);
        py::object tag = tag_of(element);
        if (!tag_is(tag, "html") && !tag_is(tag, "head") && !tag_is(tag, "body")) {
            try {
                // Each level is scrolled with half the size of the level above.
                if (scroll_to(g, self, element, half)) half = halves(self.attr("rect")(element));
            } catch (py::error_already_set& e) {
                if (!e.matches(g["InvalidArgumentException"])) throw;
            }
        }
        if (!tag_is(tag, "iframe") && !tag_is(tag, "frame")) break;
        self.attr("frame")(element, py::arg("wait_timeout") = wait_timeout);
    }
    self.attr("frame")(py::arg("wait_timeout") = wait_timeout);
}

py::object scroll(const Globals& g, py::object self, py::object selector, py::object wait_timeout) {
    // The scroll made while a frame pointer is bound is left to the action
    // that holds the pointer: its walk brings every frame on the path into
    // view as it enters it, and the element at the end is scrolled to as the
    // action needs it. A second walk along the path at binding, gestures and
    // all, would cost more than the action itself.
    if (is_frame_pointer(g, selector) && binding(selector)) return py::none();
    auto search = [&]() -> py::object {
        py::object el = self.attr("get_element")(selector, py::arg("wait_timeout") = wait_timeout);
        return py::make_tuple(el, self.attr("rect")());
    };
    auto act = [&](py::object found) -> py::object {
        py::object el = found[py::int_(0)];
        py::object rect = found[py::int_(1)];
        if (is_frame_pointer(g, el)) {
            // A part not found brings the session back to the top document too.
            top_document_after(self, [&]() { walk_scrolling(g, self, el, wait_timeout, rect); });
        } else {
            scroll_to(g, self, el, halves(rect));
        }
        return py::none();
    };
    return restart_on_stale(g, self, selector, true, wait_timeout, search, act);
}

// Only the window step: the element itself needs nothing from here before
// the callers act on it.
py::object focused(const Globals& g, py::object self, py::object el) {
    if (!tessaly::truth(g["CONFIG"].attr("HEADLESS"))) self.attr("run_js")("window.focus();");
    return py::none();
}

}  // namespace

void add_focus_scroll_members(ClassBuilder& b, const Globals& g) {
    b.method("focused", [g](py::object self, py::object el) { return focused(g, self, el); },
             py::arg("self"), py::arg("el"));
    b.method(
        "scroll",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return scroll(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
