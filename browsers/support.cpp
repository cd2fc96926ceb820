// Small helpers of the module: raising with several arguments and matching
// like an except clause.
#include "browsers.hpp"

namespace browsers {

namespace {

// The error is set under the instance's own type, and error_already_set then takes it over from
// the interpreter.
[[noreturn]] void raise_instance(py::object inst) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(inst.ptr())), inst.ptr());
    throw py::error_already_set();
}

py::object make_instance(py::handle cls, py::tuple args) {
    PyObject* inst = PyObject_Call(cls.ptr(), args.ptr(), nullptr);
    // When the constructor itself fails, its error leaves in place of the intended one.
    if (!inst) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(inst);
}

}  // namespace

void raise_object(py::handle error) { raise_instance(py::reinterpret_borrow<py::object>(error)); }

void raise_args(py::handle cls, py::tuple args) { raise_instance(make_instance(cls, args)); }

void raise_args_from(py::handle cls, py::tuple args, py::error_already_set& handled) {
    py::object inst = make_instance(cls, args);
    py::object cause = tessaly::caught_value(handled);
    // PyException_SetContext takes over the reference, hence release(). The handled error becomes
    // the context, as when Python raises inside an except block.
    if (cause && !cause.is_none()) PyException_SetContext(inst.ptr(), cause.release().ptr());
    raise_instance(inst);
}

bool matches(py::error_already_set& e, py::handle classes) {
    // An empty tuple names no class, so it matches nothing, like "except ():".
    if (PyTuple_Check(classes.ptr()) && PyTuple_GET_SIZE(classes.ptr()) == 0) return false;
    return PyErr_GivenExceptionMatches(e.type().ptr(), classes.ptr()) != 0;
}

}  // namespace browsers
