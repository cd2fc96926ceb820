// CallTriggerObject: a hook bound with its arguments, run later as an action.
// Calling it gives the hook's result or the exception the hook raised, so
// the action record tells an unimplemented hook from a failing one without
// handling exceptions itself.
#include "parts.hpp"

namespace trigger {

void bind_call_object(ModuleInit& init) {
    tessaly::ClassBuilder b(init.module, "CallTriggerObject");
    b.init(
        [](py::object self, py::object trigger, py::object method, py::args arg,
           py::kwargs args) {
            self.attr("_arg") = py::tuple(arg);
            self.attr("_args") = py::dict(args);
            self.attr("_call") = py::getattr(trigger, method);
            self.attr("_method") = method;
            self.attr("_trigger") = py::str(trigger);
        },
        py::arg("self"), py::arg("trigger"), py::arg("method"));
    b.property("method", [](py::object self) { return self.attr("_method"); });
    b.property("trigger", [](py::object self) { return self.attr("_trigger"); });
    b.method("__call__", [](py::object self) -> py::object {
        py::tuple arg = self.attr("_arg");
        py::dict args = self.attr("_args");
        PyObject* result = PyObject_Call(self.attr("_call").ptr(), arg.ptr(), args.ptr());
        if (result) return py::reinterpret_steal<py::object>(result);
        // Interrupts and exit requests pass; every other failure is the
        // result, with its traceback kept for the action record.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyErr_NormalizeException(&type, &value, &tb);
        if (tb) PyException_SetTraceback(value, tb);
        Py_XDECREF(type);
        Py_XDECREF(tb);
        return py::reinterpret_steal<py::object>(value);
    });
    b.method("__repr__", [](py::object self) {
        return py::str(py::str(self.attr("_trigger")) + py::str(" -> ") +
                       py::str(self.attr("_method")));
    });
    b.alias("__str__", "__repr__");
    init.bind("CallTriggerObject", b.build());
}

}  // namespace trigger
