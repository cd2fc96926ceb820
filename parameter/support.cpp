#include "parameter.hpp"

namespace parameter {

py::object Globals::operator[](const char* name) const {
    PyObject* v = PyDict_GetItemString(d_.ptr(), name);
    if (!v) {
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        throw py::error_already_set();
    }
    return py::reinterpret_borrow<py::object>(v);
}

bool truthy(py::handle obj) {
    int r = PyObject_IsTrue(obj.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

py::str text(py::handle obj) {
    PyObject* s = PyObject_Str(obj.ptr());
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

bool contains(py::handle container, py::handle obj) {
    int r = PySequence_Contains(container.ptr(), obj.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

void raise_message(PyObject* exc_type, py::handle message) {
    tessaly::raise_builtin(exc_type, message);
}

}  // namespace parameter
