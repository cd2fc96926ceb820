// SCROLL: to an element, or the window by a distance.
#include "elements.hpp"

namespace dsl {

namespace {

// The distances of a pair reach the page as script arguments, never as
// script text; each must read as a number there, or the script fails.
const char* const SCROLL_BY_ARGUMENTS =
    "function distance(v) {"
    " if (typeof v === 'number') return v;"
    " if (typeof v === 'string' && v.trim() !== '' && isFinite(v)) return Number(v);"
    " throw new TypeError('not a distance: ' + v); }"
    " window.scrollBy(distance(arguments[0]), distance(arguments[1]));";

bool is_pointer(const Globals& g, py::handle value) {
    return py::isinstance(value, g["FP"]) || py::isinstance(value, g["SP"]);
}

// Values whose text form is a plain number or truth word, safe in a script.
bool is_plain_number(py::handle value) {
    return PyLong_CheckExact(value.ptr()) || PyBool_Check(value.ptr()) ||
           PyFloat_CheckExact(value.ptr());
}

// A whole number's decimal text; a subclass of int shows its value, not a
// text of its own.
py::str whole_text(py::handle number) {
    if (is_plain_number(number)) return py::str(number);
    return py::str(py::int_(py::reinterpret_borrow<py::object>(number)));
}

py::object scroll_call(const Globals& g, py::object self, py::object browser) {
    py::object target = resolve_selector(g, self, "_selector", browser);
    if (is_pointer(g, target) || PyUnicode_Check(target.ptr())) {
        browser.attr("scroll")(target, self.attr("_wait_timeout"));
    } else if (PyLong_Check(target.ptr())) {
        py::object script = py::str("window.scrollBy(0, ") + whole_text(target) + py::str(")");
        browser.attr("run_js")(script);
    } else if ((PyList_Check(target.ptr()) || PyTuple_Check(target.ptr())) &&
               py::len(target) == 2) {
        py::object x = target[py::int_(0)], y = target[py::int_(1)];
        if (is_plain_number(x) && is_plain_number(y)) {
            py::object script = py::str("window.scrollBy(") + py::str(x) + py::str(", ") +
                                py::str(y) + py::str(")");
            browser.attr("run_js")(script);
        } else {
            browser.attr("run_js")(SCROLL_BY_ARGUMENTS, x, y);
        }
    } else {
        tessaly::raise_builtin(PyExc_TypeError, target);
    }
    return py::none();
}

// A distance weighs 1, whatever the wait.
py::object scroll_weight(const Globals& g, py::object self) {
    if (PyLong_Check(self.attr("_selector").ptr())) return py::int_(1);
    return selector_weight(g, self, "_selector", 2);
}

}  // namespace

py::object make_scroll(ModuleInit& init, const Globals& g) {
    return element_command(init, g,
                           {.name = "SCROLL",
                            .params = {required("selector"), wait("_wait_timeout")},
                            .call = &scroll_call,
                            .methods = {{"__len__", &scroll_weight}},
                            .debug = {{"Селектор", "_selector"}},
                            .repr = args_shown("SCROLL", {"_selector"})});
}

}  // namespace dsl
