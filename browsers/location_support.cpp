// Helpers shared by the element-location and window files.
#include "location.hpp"

namespace browsers {

namespace {

const char* const kInvalidSelector = "Неверный селектор %s";

}  // namespace

py::str fill(const char* tmpl, py::handle value) {
    // The value fills one placeholder, a tuple too.
    return tessaly::str_of(tessaly::percent(py::str(tmpl), py::make_tuple(value)));
}

bool is_instance(py::handle obj, py::handle cls) {
    return tessaly::is_instance(obj, cls);
}

bool is_list_or_tuple(py::handle obj) { return PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr()); }

// Nested lists are checked recursively: ["a", ["b", "c"]] passes, while ["a", element] fails,
// because an element held by the caller can't be looked up a second time.
bool searchable_again(py::handle selector) {
    if (PyUnicode_Check(selector.ptr())) return true;
    // An empty list is turned down here; otherwise the loop would have nothing to reject and would
    // report it as searchable, though get_locator refuses it.
    if (!is_list_or_tuple(selector) || py::len(selector) == 0) return false;
    for (py::handle step : selector)
        if (!searchable_again(step)) return false;
    return true;
}

bool found_again(const Globals& g, py::handle selector) {
    return searchable_again(selector) || is_instance(selector, g["SP"]);
}

void find_again(const Globals& g, py::object self, py::handle selector, py::handle wait_timeout) {
    if (!is_instance(selector, g["SP"])) return;
    // The call's result is dropped, since what counts is the element the pointer itself holds
    // afterwards.
    py::reinterpret_borrow<py::object>(selector)(self, py::arg("wait_timeout") = wait_timeout);
}

void replaced_to_the_end(const Globals& g, py::handle selector) {
    tessaly::raise_instance(
        g["TimeoutException"],
        fill("Элемент с селектором %s заменён страницей каждый раз, когда был найден", py::repr(selector)));
}

bool is_shadow_path(const Globals& g, py::handle obj) { return is_instance(obj, g["ShadowPath"]); }

py::object wait_seconds(const Globals& g, py::handle wait_timeout) {
    return g["none_abs"](wait_timeout, g["CONFIG"].attr("WAIT_TIMEOUT"));
}

py::object make_wait(const Globals& g, py::handle root, py::handle timeout) {
    return g["WebDriverWait"](root, timeout, g["CONFIG"].attr("WAIT_FREQUENCY"));
}

bool equals_zero(py::handle value) {
    return tessaly::compare(value, py::int_(0), Py_EQ);
}

py::tuple distinct(py::handle elements) {
    // Dictionary keys are unique and keep insertion order, so [a, b, a] gives (a, b). The elements
    // must be hashable, and their hash has to agree with their equality.
    py::object keys = tessaly::builtin("dict").attr("fromkeys")(elements);
    return py::tuple(keys);
}

py::str not_in_state(py::handle selector, bool enabled, bool displayed) {
    // With neither flag set the last wording is chosen too, so the message fits only a caller that
    // asked for at least one state.
    const char* state = enabled && displayed ? "видимым и доступным" : enabled ? "доступным" : "видимым";
    py::str text = fill("Элемент с селектором %s найден, но не стал ", py::repr(selector));
    return py::str(text + py::str(state));
}

py::object invalid_selector_error(const Globals& g, py::handle selector, py::handle locator_text,
                                  py::error_already_set& e) {
    py::object error = g["SelectorError"](fill(kInvalidSelector, py::repr(selector)), locator_text);
    py::object cause = tessaly::caught_value(e);
    // The context is set by hand because the error is returned rather than raised here, and
    // is_invalid_selector_error later recognises it by this link. PyException_SetContext steals a
    // reference, hence release().
    if (cause && !cause.is_none()) PyException_SetContext(error.ptr(), cause.release().ptr());
    return error;
}

void invalid_selector(const Globals& g, py::handle selector, py::handle locator_text,
                      py::error_already_set& e) {
    raise_object(invalid_selector_error(g, selector, locator_text, e));
}

bool is_invalid_selector(const Globals& g, py::error_already_set& e) {
    return e.matches(g["InvalidSelectorException"]);
}

bool is_invalid_selector_error(const Globals& g, py::handle error) {
    // The type is tested first, so an object that is no exception is answered before its
    // __context__ is read.
    if (!is_instance(error, g["SelectorError"])) return false;
    py::object cause = py::reinterpret_borrow<py::object>(error).attr("__context__");
    // A SelectorError raised for another reason, such as a step that found nothing, has no
    // InvalidSelectorException as its context and gives false.
    return !cause.is_none() && is_instance(cause, g["InvalidSelectorException"]);
}

}  // namespace browsers
