/*
 * The fetched error leaves by one way, restored, handed out or released, and a null `type_` means
 * none is kept.
 */
#include "error_state.hpp"

namespace tessaly {

KeptError::~KeptError() {
    if (!type_) return;
    PyErr_Clear();
    PyErr_Restore(type_, value_, trace_);
}

py::object KeptError::take() {
    if (!type_) return py::object();
    PyErr_NormalizeException(&type_, &value_, &trace_);
    PyObject* type = type_;
    PyObject* value = value_;
    PyObject* trace = trace_;
    // Emptied before the traceback is set: if that throws, the destructor restores nothing over
    // the new error.
    type_ = value_ = trace_ = nullptr;
    Py_XDECREF(type);
    py::object exc = py::reinterpret_steal<py::object>(value);
    py::object tb = py::reinterpret_steal<py::object>(trace);
    if (tb && PyException_SetTraceback(exc.ptr(), tb.ptr()) < 0) throw py::error_already_set();
    return exc;
}

void KeptError::drop() noexcept {
    Py_CLEAR(type_);
    Py_CLEAR(value_);
    Py_CLEAR(trace_);
}

}  // namespace tessaly
