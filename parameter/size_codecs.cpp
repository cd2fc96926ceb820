// Codecs and validators of window sizes, numbers and value-set names.
#include <cmath>

#include "parameter.hpp"

namespace parameter {

namespace {

// The comparison's own result, as the interpreter gives it.
py::object compare(py::handle a, long bound, int op) {
    PyObject* r = PyObject_RichCompare(a.ptr(), py::int_(bound).ptr(), op);
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

// A number item's check: infinity is no time limit and no count (a hub
// query would overflow, a failing wait would poll for ever), NaN no number.
py::object finite_compare(py::handle a, long bound, int op) {
    if (PyFloat_Check(a.ptr()) && !std::isfinite(PyFloat_AS_DOUBLE(a.ptr()))) return py::bool_(false);
    return compare(a, bound, op);
}

// Unpacks exactly two items, with the interpreter's own unpacking errors.
std::pair<py::object, py::object> unpack_two(py::handle obj) {
    py::list items;
    for (py::handle each : py::iter(obj)) {
        if (items.size() == 2)
            raise_message(PyExc_ValueError, py::str("too many values to unpack (expected 2)"));
        items.append(each);
    }
    if (items.size() < 2)
        raise_message(PyExc_ValueError,
                      py::str("not enough values to unpack (expected 2, got {})")
                          .format(items.size()));
    return {items[0], items[1]};
}

}  // namespace

void define_number_validators(tessaly::ModuleInit& init) {
    init.def_fn("n_zerro", [](py::object val) { return finite_compare(val, 0, Py_GT); }, py::arg("val"));
    init.def_fn("n_minus", [](py::object val) { return finite_compare(val, 0, Py_GE); }, py::arg("val"));
    init.def_fn("n_uno", [](py::object val) { return finite_compare(val, 1, Py_GE); }, py::arg("val"));
}

void define_size_codecs(tessaly::ModuleInit& init) {
    init.def_fn(
        "serial_size",
        [](py::object lst) {
            py::list forms;
            for (py::handle each : py::iter(lst)) forms.append(py::repr(each));
            return py::str("x").attr("join")(forms);
        },
        py::arg("lst"));
    init.def_fn(
        "deserial_size",
        [](py::object lst) {
            auto [width, height] = unpack_two(lst.attr("split")("x"));
            py::object w = py::reinterpret_steal<py::object>(PyNumber_Long(width.ptr()));
            if (!w) throw py::error_already_set();
            py::object h = py::reinterpret_steal<py::object>(PyNumber_Long(height.ptr()));
            if (!h) throw py::error_already_set();
            return py::make_tuple(w, h);
        },
        py::arg("lst"));
    init.def_fn(
        "valid_size",
        [](py::object data) {
            auto [width, height] = unpack_two(data);
            py::object wide = compare(width, 516, Py_GE);
            if (!truthy(wide)) return wide;
            return compare(height, 134, Py_GE);
        },
        py::arg("data"));
}

py::object make_upper_deserializer(tessaly::ModuleInit& init) {
    return py::cpp_function(
        [](py::object x) {
            py::object s = PyUnicode_Check(x.ptr()) ? x : py::object(text(x));
            return s.attr("upper")();
        },
        py::name("<lambda>"), py::scope(init.module), py::arg("x"));
}

}  // namespace parameter
