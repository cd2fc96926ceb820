#include "support.hpp"

namespace grammel {

py::object this_module() {
    PyObject* m = PyImport_GetModule(py::str("grammel").ptr());
    if (m) return py::reinterpret_steal<py::object>(m);
    if (PyErr_Occurred()) throw py::error_already_set();
    throw py::import_error("grammel is not loaded");
}

py::object module_attr(const char* name) { return this_module().attr(name); }

py::object module_attr_or_null(const char* name) {
    py::object m = this_module();
    PyObject* dict = PyModule_GetDict(m.ptr());
    PyObject* v = PyDict_GetItemString(dict, name);
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
}

bool is_instance_of(py::handle obj, const char* class_name) {
    py::object cls = module_attr_or_null(class_name);
    if (!cls) return false;
    int r = PyObject_IsInstance(obj.ptr(), cls.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

}  // namespace grammel
