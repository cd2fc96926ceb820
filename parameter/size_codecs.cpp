// Codecs and validators of window sizes, numbers and value-set names.
#include <cmath>

#include "parameter.hpp"

namespace parameter {

namespace {

// The comparison's own result, as the interpreter gives it.
py::object compare(py::handle a, long bound, int op) {
    return tessaly::rich_compare(a, py::int_(bound), op);
}

// A number item's check: infinity is no time limit and no count (a hub
// query would overflow, a failing wait would poll for ever), NaN no number.
py::object finite_compare(py::handle a, long bound, int op) {
    if (PyFloat_Check(a.ptr()) && !std::isfinite(PyFloat_AS_DOUBLE(a.ptr()))) return py::bool_(false);
    return compare(a, bound, op);
}

py::object whole_number(py::handle value) { return tessaly::steal(PyNumber_Long(value.ptr())); }

// [800, 600] -> "800x600"
py::str size_to_text(py::object lst) {
    py::list forms;
    for (py::handle each : py::iter(lst)) forms.append(py::repr(each));
    return py::str("x").attr("join")(forms);
}

// "800x600" -> (800, 600)
py::tuple size_from_text(py::object lst) {
    auto [width, height] = tessaly::unpack<2>(lst.attr("split")("x"));
    return py::make_tuple(whole_number(width), whole_number(height));
}

// A window of at least 516 x 134; the comparison's own result.
py::object size_is_valid(py::object data) {
    auto [width, height] = tessaly::unpack<2>(data);
    py::object wide = compare(width, 516, Py_GE);
    if (!truth(wide)) return wide;
    return compare(height, 134, Py_GE);
}

py::object upper_text(py::object x) {
    py::object s = PyUnicode_Check(x.ptr()) ? x : py::object(str_of(x));
    return s.attr("upper")();
}

}  // namespace

void define_number_validators(tessaly::ModuleInit& init) {
    init.def_fn("n_zerro", [](py::object val) { return finite_compare(val, 0, Py_GT); }, py::arg("val"));
    init.def_fn("n_minus", [](py::object val) { return finite_compare(val, 0, Py_GE); }, py::arg("val"));
    init.def_fn("n_uno", [](py::object val) { return finite_compare(val, 1, Py_GE); }, py::arg("val"));
}

void define_size_codecs(tessaly::ModuleInit& init) {
    init.def_fn("serial_size", &size_to_text, py::arg("lst"));
    init.def_fn("deserial_size", &size_from_text, py::arg("lst"));
    init.def_fn("valid_size", &size_is_valid, py::arg("data"));
}

py::object make_upper_deserializer(tessaly::ModuleInit& init) {
    return py::cpp_function(&upper_text, py::name("<lambda>"), py::scope(init.module), py::arg("x"));
}

}  // namespace parameter
