#include "raise.hpp"

namespace tessaly {

void raise_instance(py::handle cls, py::handle arg) {
    PyObject* inst = PyObject_CallOneArg(cls.ptr(), arg.ptr());
    if (!inst) throw py::error_already_set();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(inst)), inst);
    Py_DECREF(inst);
    throw py::error_already_set();
}

void raise_error(const Globals& g, const char* name, py::handle arg) {
    raise_instance(g[name], arg);
}

void raise_error(const Globals& g, const char* name, const char* message) {
    raise_instance(g[name], py::str(message));
}

void raise_builtin(PyObject* exc_type, py::handle arg) {
    raise_instance(exc_type, arg);
}

py::str format_exc() {
    return py::module_::import("traceback").attr("format_exc")();
}

py::str format_exception(py::handle value, py::handle tb) {
    py::module_ traceback = py::module_::import("traceback");
    py::object type = py::reinterpret_borrow<py::object>(py::type::handle_of(value));
    if (!tb || tb.is_none()) {
        // An error raised by compiled code has no frame; its text still
        // reads as a traceback does.
        py::object lines = traceback.attr("format_exception_only")(type, value);
        return py::str(py::str("Traceback (most recent call last):\n") +
                       py::str("").attr("join")(lines));
    }
    py::object lines = traceback.attr("format_exception")(type, value, tb);
    return py::str("").attr("join")(lines);
}

py::str format_exc(py::error_already_set& e) {
    return format_exception(e.value(), e.trace());
}

}  // namespace tessaly
