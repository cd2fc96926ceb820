// Clearing form controls: the text of inputs and text areas, a ticked
// checkbox, the choices of a select.
#include "actions.hpp"

namespace browsers {

namespace {

// The text route: the WebDriver clear and a click; a value that survives
// both is selected and deleted with the keyboard.
void clear_text(const Globals& g, py::object self, py::object el, py::object wait_timeout) {
    el.attr("clear")();
    self.attr("click")(el, py::arg("wait_timeout") = wait_timeout);
    py::object value = el.attr("get_property")("value");
    if (!tessaly::truth(py::str(value).attr("strip")())) return;
    self.attr("focused")(el);
    self.attr("set_key")(el, py::make_tuple("CONTROL", "A"), py::arg("wait_timeout") = wait_timeout);
    self.attr("set_key")(el, "BACK_SPACE", py::arg("wait_timeout") = wait_timeout);
}

void clear_input(const Globals& g, py::object self, py::object el, py::object wait_timeout) {
    py::object type = input_type(el, "get_property");
    if (tag_is(type, "checkbox")) {
        if (tessaly::truth(el.attr("get_property")("checked")))
            self.attr("click")(el, py::arg("wait_timeout") = wait_timeout);
        return;
    }
    for (const char* untouched : {"radio", "button", "image", "hidden"})
        if (tag_is(type, untouched)) return;
    clear_text(g, self, el, wait_timeout);
}

void clear_one(const Globals& g, py::object self, py::object el, py::object wait_timeout) {
    py::object tag = tag_of(el);
    if (tag_is(tag, "input")) {
        clear_input(g, self, el, wait_timeout);
    } else if (tag_is(tag, "select")) {
        py::object select = g["Select"](el);
        if (tessaly::truth(select.attr("is_multiple")))
            select.attr("deselect_all")();
        else
            select.attr("select_by_index")(0);
    } else {
        el.attr("clear")();
    }
}

py::object clear(const Globals& g, py::object self, py::object selector, py::object multi_selector,
                 py::object wait_timeout) {
    bool multi = tessaly::truth(multi_selector);
    auto search = [&]() -> py::object {
        return find_targets(g, self, selector, multi, true, true, wait_timeout);
    };
    auto act = [&](py::object targets) -> py::object {
        for (py::handle item : targets) {
            py::object el = py::reinterpret_borrow<py::object>(item);
            // A select hands out options of its own frame: behind a frame
            // pointer the clearing runs inside the pointer's frames.
            if (is_frame_pointer(g, el))
                act_inside_frames(g, self, el, wait_timeout, true, true, [&](py::object inner) {
                    clear_one(g, self, inner, wait_timeout);
                });
            else
                clear_one(g, self, el, wait_timeout);
        }
        return py::none();
    };
    return restart_on_stale(g, self, selector, !multi, wait_timeout, search, act);
}

}  // namespace

void add_form_clearing_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "clear",
        [g](py::object self, py::object selector, py::object multi_selector,
            py::object wait_timeout) { return clear(g, self, selector, multi_selector, wait_timeout); },
        py::arg("self"), py::arg("selector"), py::arg("multi_selector") = false,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
