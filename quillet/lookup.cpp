// The name tests and member values that class creation and updates share.
#include "quillet.hpp"

namespace quillet {

bool hidden(py::handle name) {
    return PyUnicode_Check(name.ptr()) && PyUnicode_GetLength(name.ptr()) > 0 &&
           PyUnicode_ReadChar(name.ptr(), 0) == '_';
}

bool member_name(py::handle stripped) {
    // The interpreter's own tests: Unicode digits count as digits.
    if (!truth(stripped)) return false;
    py::object first = stripped[py::int_(0)];
    if (truth(first.attr("isdigit")())) return false;
    return !truth(stripped.attr("startswith")("__"));
}

py::object key_of(py::handle cls) { return cls.attr("_key"); }

py::object member_value(const Globals& g, py::handle value) {
    if (PyDict_Check(value.ptr()) && py::len(value) > 0) return g["Quillet"](value);
    if (PyFunction_Check(value.ptr())) {
        PyObject* method = PyClassMethod_New(value.ptr());
        if (!method) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(method);
    }
    return py::reinterpret_borrow<py::object>(value);
}

}  // namespace quillet
