// CallTriggerObject: a hook bound with its arguments, run later as an action.
// Calling it gives the hook's result or the exception the hook raised, so
// the action record tells an unimplemented hook from a failing one without
// handling exceptions itself.
#include "trigger.hpp"

namespace trigger {

namespace {

void init_call_object(py::object self, py::object trigger, py::object method, py::args arg,
                      py::kwargs args) {
    self.attr("_arg") = py::tuple(arg);
    self.attr("_args") = py::dict(args);
    self.attr("_call") = py::getattr(trigger, method);
    self.attr("_method") = method;
    self.attr("_trigger") = tessaly::str_of(trigger);
}

py::object call_hook(py::object self) {
    py::tuple arg = self.attr("_arg");
    py::dict args = self.attr("_args");
    PyObject* result = PyObject_Call(self.attr("_call").ptr(), arg.ptr(), args.ptr());
    if (result) return py::reinterpret_steal<py::object>(result);
    // Interrupts and exit requests pass; every other failure is the
    // result, with its traceback kept for the action record.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
    return tessaly::KeptError().take();
}

py::str describe(py::object self) {
    return py::str(tessaly::str_of(self.attr("_trigger")) + py::str(" -> ") +
                   tessaly::str_of(self.attr("_method")));
}

py::object method_of(py::object self) { return self.attr("_method"); }
py::object trigger_of(py::object self) { return self.attr("_trigger"); }

}  // namespace

void bind_call_object(ModuleInit& init) {
    tessaly::ClassBuilder b(init.module, "CallTriggerObject");
    b.init(&init_call_object, py::arg("self"), py::arg("trigger"), py::arg("method"));
    b.property("method", &method_of);
    b.property("trigger", &trigger_of);
    b.method("__call__", &call_hook);
    b.method("__repr__", &describe);
    b.alias("__str__", "__repr__");
    init.bind("CallTriggerObject", b.build());
}

}  // namespace trigger
