#include "globals.hpp"

namespace tessaly {

py::object Globals::get(const char* name) const {
    PyObject* v = PyDict_GetItemString(dict.ptr(), name);
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
}

py::object Globals::operator[](const char* name) const {
    py::object v = get(name);
    if (v) return v;
    PyObject* module_name = PyDict_GetItemString(dict.ptr(), "__name__");
    if (module_name && PyUnicode_Check(module_name))
        PyErr_Format(PyExc_AttributeError, "module '%U' has no attribute '%s'", module_name, name);
    else
        PyErr_Format(PyExc_AttributeError, "module has no attribute '%s'", name);
    throw py::error_already_set();
}

}  // namespace tessaly
