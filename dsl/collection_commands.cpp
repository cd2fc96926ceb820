// The commands ALL and ANY: read one property of every element a selector
// matches into one flat list of values. ALL fails when a value is missing;
// ANY drops the missing ones.
#include <cmath>
#include <limits>
#include <string>

#include "collections.hpp"
#include "dsl.hpp"

namespace dsl::collection {

namespace {

// Builds the shared members of a collection command whose constructor only stores its arguments;
// calling the object with a browser does the reading. A call resolves the stored arguments, asks
// the browser for the values, deals with missing ones, strips texts if wanted and leaves the
// result in _data. The call itself returns None, so the result is fetched with get_data or seen in
// the repr. One flag, missing_fails, separates the strict command from the lenient one.
const char* const kMissing = "Свойства не всех элементов доступны!";

// The arguments, bound as the interpreter binds them, are kept in this
// order once the time-out has been converted.
void keep_arguments(py::handle self, const Bound& values) {
    // The indexes follow the parameter order given to add_constructor, so a change there must be
    // matched here. The empty _data makes the repr show the call form until values are read.
    self.attr("_data") = py::list();
    self.attr("_strip") = values[3];
    self.attr("_selector") = values[0];
    self.attr("_displayed") = values[2];
    self.attr("_properties") = values[1];
    self.attr("_wait_timeout") = values[4];
}

py::list debug_pairs(py::object self) {
    py::list pairs;
    pairs.append(py::make_tuple(py::str("Селектор"), self.attr("_selector")));
    pairs.append(py::make_tuple(py::str("Свойство"), self.attr("_properties")));
    pairs.append(py::make_tuple(py::str("Визуальный элемент"), self.attr("_displayed")));
    pairs.append(py::make_tuple(py::str("strip"), self.attr("_strip")));
    return pairs;
}

// Drops only None: an empty text, 0 or False counts as a value and stays.
py::list without_missing(py::handle values) {
    py::list kept;
    for (py::handle v : values)
        if (!v.is_none()) kept.append(v);
    return kept;
}

bool has_missing(py::handle values) {
    for (py::handle v : values)
        if (v.is_none()) return true;
    return false;
}

py::list stripped(py::handle values) {
    py::list out;
    for (py::handle v : values) {
        if (PyUnicode_Check(v.ptr()))
            out.append(v.attr("strip")());
        else
            out.append(v);
    }
    return out;
}

// A shadow pointer gives a value for every match of its path.
void read_values(const Globals& g, bool missing_fails, py::object self, py::object browser) {
    // The result is not used here: _strip is read back from the object once the values have
    // arrived.
    resolve_attr(g, self, "_strip", browser);
    py::object selector = every_match_selector(g, self, "_selector", browser);
    resolve_attrs(g, self, {"_displayed", "_properties"}, browser);
    py::object values = browser.attr("elements_properti")(
        selector, self.attr("_properties"),
        py::arg("displayed") = self.attr("_displayed"),
        py::arg("wait_timeout") = self.attr("_wait_timeout"));
    // Stored before the check for missing values, so after a failure _data still shows the answer
    // with its None entries.
    self.attr("_data") = values;
    if (has_missing(values)) {
        if (missing_fails) raise_failed(g, py::str(kMissing));
        values = without_missing(values);
        self.attr("_data") = values;
    }
    if (tessaly::truth(self.attr("_strip"))) self.attr("_data") = stripped(values);
}

// The weight as len() may take it: whole (a fraction rounded up), never
// below 0, at most the largest size.
Py_ssize_t whole_weight(py::handle weight) {
    // -1.0 is both the error mark and a possible weight, so the pending error decides which it is.
    double w = PyFloat_AsDouble(weight.ptr());
    if (w == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    if (std::isnan(w) || w <= 0) return 0;
    w = std::ceil(w);
    // The largest 64-bit size rounds up to 2^63 as a double, which no longer fits; hence >= below,
    // before the cast. A weight of 2.1 gives 3, infinity the largest size.
    double most = static_cast<double>(std::numeric_limits<Py_ssize_t>::max());
    return w >= most ? std::numeric_limits<Py_ssize_t>::max() : static_cast<Py_ssize_t>(w);
}

py::str printable_form(const char* name, py::object self) {
    py::object data = self.attr("_data");
    // An empty result is false too, so a command that matched nothing prints as its call, such as
    // ALL('a', 'text').
    if (tessaly::truth(data)) return py::repr(data);
    py::object props = self.attr("_properties");
    py::str open = py::str(name) + py::str("(");
    py::str form = open + py::repr(self.attr("_selector"));
    if (tessaly::truth(props)) form = form + py::str(", ") + py::repr(props);
    return form + py::str(")");
}

Py_ssize_t command_weight(const Globals& g, py::object self) {
    return whole_weight(g["weigh_selector"](self.attr("_selector"), 1, self.attr("timeout")()));
}

}  // namespace

void add_command_members(ClassBuilder& b, const Globals& g, const char* name, bool missing_fails) {
    add_constructor(b, name,
                    {required("selector", ""), optional("properties", py::str(""), ""),
                     optional("displayed", py::bool_(false), ""),
                     optional("strip", py::bool_(true), ""), wait("")},
                    &keep_arguments);
    b.method("timeout", [](py::object self) { return self.attr("_wait_timeout"); },
             py::arg("self"));
    b.method("debug_data", &debug_pairs, py::arg("self"));
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
    b.method(
        "__call__",
        [g, missing_fails](py::object self, py::object browser) {
            read_values(g, missing_fails, self, browser);
        },
        py::arg("self"), py::arg("browser"));
    // Without a __bool__, Python takes truth from __len__, so a command of weight 0 would test as
    // false.
    b.method(
        "__len__",
        [g](py::object self) { return command_weight(g, self); },
        py::arg("self"));
    // The lambda outlives this call, so it keeps its own copy of the name, not the caller's
    // pointer.
    std::string label = name;
    b.method(
        "__repr__", [label](py::object self) { return printable_form(label.c_str(), self); },
        py::arg("self"));
}

}  // namespace dsl::collection
