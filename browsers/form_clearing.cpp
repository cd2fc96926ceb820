// Clearing form controls: the text of inputs and text areas, a ticked
// checkbox, the choices of a select. A field inside a shadow tree that has
// the focus is emptied with the keys and keeps the focus.
#include "actions.hpp"

namespace browsers {

namespace {

// Why the keys there: the driver's clear blurs the page's focused element
// (in a shadow tree the host, and so the field) and the field again after
// it, so an inline editor that saves on blur would save and remove the
// field. The keys empty it as a user does.

// A single select is cleared to its first option, which the client refuses
// to choose when it is disabled: told of the select as the test names it.
const char* const kFirstOptionDisabled =
    "В элементе select с селектором %s первый вариант отключён: вернуть его нельзя";

// Selects the element's own contents, as a user's drag over them would.
const char* const kSelectContents =
    "var r = document.createRange(), s = window.getSelection();"
    "r.selectNodeContents(arguments[0]); s.removeAllRanges(); s.addRange(r);";

// The input types whose value is typed text, selected and deleted by the keys.
bool takes_typed_text(py::handle type) {
    for (const char* typed : {"text", "search", "url", "tel", "password", "email", "number"})
        if (tag_is(type, typed)) return true;
    return false;
}

bool focused_shadow_field(const Globals& g, py::object self, py::handle el) {
    return is_web_element(g, el) && shadow_focus_of(self, el) == ShadowFocus::focused;
}

// The select-all chord, then the deletion.
void select_and_delete(py::object self, py::object el, py::object wait_timeout) {
    self.attr("focused")(el);
    self.attr("set_key")(el, py::make_tuple("CONTROL", "A"), py::arg("wait_timeout") = wait_timeout);
    self.attr("set_key")(el, "BACK_SPACE", py::arg("wait_timeout") = wait_timeout);
}

// The text route: the WebDriver clear (not for the focused field of a
// shadow tree) and a click; a value that survives both is selected and
// deleted with the keyboard.
void clear_text(py::object self, py::object el, py::object wait_timeout, bool keep_focus) {
    if (!keep_focus) el.attr("clear")();
    self.attr("click")(el, py::arg("wait_timeout") = wait_timeout);
    py::object value = el.attr("get_property")("value");
    if (!tessaly::truth(py::str(value).attr("strip")())) return;
    select_and_delete(self, el, wait_timeout);
}

// A text area or any other element: the WebDriver clear, or, inside a
// shadow tree that has the focus, the keys: select-all in the focused text
// area or editable element, the element's own text selected where it lies
// inside the focused editable element (select-all would take the whole).
void clear_other(const Globals& g, py::object self, py::object el, py::handle tag,
                 py::object wait_timeout) {
    ShadowFocus where = is_web_element(g, el) ? shadow_focus_of(self, el) : ShadowFocus::light;
    if (where == ShadowFocus::inside_focused) {
        self.attr("focused")(el);
        self.attr("run_js")(kSelectContents, el);
        self.attr("set_key")(el, "BACK_SPACE", py::arg("wait_timeout") = wait_timeout);
        return;
    }
    if (where == ShadowFocus::focused &&
        (tag_is(tag, "textarea") || tessaly::truth(el.attr("get_property")("isContentEditable")))) {
        select_and_delete(self, el, wait_timeout);
        return;
    }
    el.attr("clear")();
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
    clear_text(self, el, wait_timeout, takes_typed_text(type) && focused_shadow_field(g, self, el));
}

void clear_select(const Globals& g, py::handle selector, py::object el) {
    py::object select = g["Select"](el);
    if (tessaly::truth(select.attr("is_multiple"))) {
        select.attr("deselect_all")();
        return;
    }
    try {
        select.attr("select_by_index")(0);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_NotImplementedError)) throw;
        raise_args_from(g["TestError"], py::make_tuple(fill(kFirstOptionDisabled, py::repr(selector))), e);
    }
}

void clear_one(const Globals& g, py::handle selector, py::object self, py::object el,
               py::object wait_timeout) {
    py::object tag = tag_of(el);
    if (tag_is(tag, "input")) {
        clear_input(g, self, el, wait_timeout);
    } else if (tag_is(tag, "select")) {
        clear_select(g, selector, el);
    } else {
        clear_other(g, self, el, tag, wait_timeout);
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
                    clear_one(g, selector, self, inner, wait_timeout);
                });
            else
                clear_one(g, selector, self, el, wait_timeout);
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
