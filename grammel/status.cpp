// Identity, family and status of a test: identifiers that follow the parent,
// the status that only climbs and reaches the parent (negative tests report
// XFAILED or XPASSED), clearing between attempts, parameter sets, the
// printable forms and the argument record.
#include "model.hpp"

namespace grammel {

namespace {

py::object statuses() { return module_attr("TEST_STATUS"); }

py::object position_of(py::handle status) { return statuses().attr("index")(status); }

bool later(py::handle a, py::handle b) {
    return position_of(a) > position_of(b);
}

// The parent counts only when it is set and true (a test is true when its
// identifier is not empty).
py::object true_parent(py::handle self) {
    py::object parent = self.attr("_parent");
    if (parent.is_none() || !tessaly::truth(parent)) return py::object();
    return parent;
}

py::object uuid(py::object self) {
    if (py::object p = true_parent(self)) return p.attr("uuid");
    return self.attr("_id");
}

py::object scope_uuid(py::object self) {
    if (py::object p = true_parent(self)) return p.attr("scope_uuid");
    return self.attr("_scope_uuid");
}

py::object parent_uuid(py::object self) {
    if (py::object p = true_parent(self)) return p.attr("uuid");
    return py::str("");
}

py::object status(py::object self) {
    py::object stored = self.attr("_status");
    if (!tessaly::truth(self.attr("is_negative"))) return stored;
    py::object set = statuses();
    if (position_of(stored) < position_of(set.attr("TIMEOUT"))) return set.attr("XFAILED");
    return set.attr("XPASSED");
}

void set_status(py::object self, py::object value) {
    // A status is a member name; a number would pass the membership test as a
    // position but has no place in the order.
    bool number = PyNumber_Check(value.ptr()) && !PyUnicode_Check(value.ptr());
    if (number || !statuses().contains(value)) tessaly::raise_builtin(PyExc_TypeError, value);
    py::object set = statuses();
    if (tessaly::truth(self.attr("fatality")) && tessaly::compare(value, set.attr("FAILED"), Py_EQ))
        value = set.attr("FATAL");
    if (later(value, self.attr("_status"))) self.attr("_status") = value;
    if (py::object p = true_parent(self))
        if (later(value, p.attr("status"))) p.attr("set_status")(value);
}

void set_parent(py::object self, py::object parent) {
    if (!tessaly::truth(self.attr("is_sub_test")))
        tessaly::raise_builtin(PyExc_TypeError, py::str("Операция доступна только для субтестов"));
    if (!is_test_object(parent)) tessaly::raise_builtin(PyExc_TypeError, parent);
    self.attr("_parent") = parent;
    // The identifier now follows the parent: the index is rebuilt when next read.
    PyDict_Clear(module_dict("_TEST_IDS").ptr());
}

void clear(py::object self, py::object clear_status) {
    if (tessaly::truth(clear_status)) self.attr("_status") = statuses().attr("UNKNOWN");
    self.attr("scope").attr("clear")();
}

py::object add_parameter_set(py::object self, py::args arg, py::kwargs kwargs) {
    py::dict values = normalised_keywords(kwargs);
    self.attr("_parameter").attr("append")(py::make_tuple(py::tuple(arg), values));
    return py::none();
}

py::str test_text(py::object self) {
    py::object title = self.attr("__name__");
    if (tessaly::truth(title)) return py::str(title);
    return py::str(self.attr("uuid"));
}

py::dict get_args(py::object self) {
    py::dict record = copy_args(self);
    for (const char* key : {"size", "title", "status", "browser", "retries", "trigger", "repeated",
                            "fatality", "parent_uuid", "retries_sleep"})
        record[key] = self.attr(key);
    return record;
}

}  // namespace

void add_test_status(ClassBuilder& b) {
    b.property("uuid", &uuid)
        .property("scope_uuid", &scope_uuid)
        .property("parent_uuid", &parent_uuid)
        .property("status", &status)
        .method("set_status", &set_status, py::arg("self"), py::arg("status"))
        .method("set_parent", &set_parent, py::arg("self"), py::arg("parent"))
        .method("clear", &clear, py::arg("self"), py::arg("clear_status") = false)
        .method("get_args", &get_args)
        .method("__call__", &add_parameter_set)
        .method("__iter__", [](py::object self) { return py::iter(self.attr("_script")); })
        .method("__str__", &test_text)
        .method("__repr__",
                [](py::object self) { return percent("TEST: <%s>", py::str(self)); })
        .method("__bool__", [](py::object self) { return tessaly::truth(self.attr("uuid")); })
        .alias("__nonzero__", "__bool__");
    add_source_position(b);
}

}  // namespace grammel
