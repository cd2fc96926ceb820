#include "function.hpp"

#include "classes.hpp"
#include "interp.hpp"
#include "pyops.hpp"

namespace tessaly {

namespace {

struct Function {
    FunctionBody body;
    HeldFunctionBody held_body = nullptr;
    py::object held;
};

py::object call_function(Function& self, py::args args, py::kwargs kwargs) {
    if (self.held_body) return self.held_body(self.held, std::move(args), std::move(kwargs));
    return self.body(std::move(args), std::move(kwargs));
}

// pybind11's own visit and clear of the instance dictionary, then `held`.
traverseproc visit_dict = nullptr;
inquiry clear_dict = nullptr;

int traverse_function(PyObject* self, visitproc visit, void* arg) {
    if (int seen = visit_dict(self, visit, arg)) return seen;
    Function* fn = interp::held_value<Function>(self);
    if (fn) Py_VISIT(fn->held.ptr());
    return 0;
}

int clear_function(PyObject* self) {
    if (Function* fn = interp::held_value<Function>(self)) {
        py::object gone = std::move(fn->held);
    }
    return clear_dict(self);
}

void setup_function_type(PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    visit_dict = type->tp_traverse;
    clear_dict = type->tp_clear;
    type->tp_traverse = &traverse_function;
    type->tp_clear = &clear_function;
    untrack_before_free(heap_type);
}

py::str describe_function(py::handle self) {
    return format("<function %s>", self.attr("__qualname__"));
}

void register_function_type() {
    // Once per module library: pybind11 refuses a second registration, and
    // a module whose import failed runs its exec step again.
    if (interp::registered_type<Function>()) return;
    // A scope of its own, so no module gets the type as an attribute; the
    // type keeps one reference for the rest of the process, as pybind11's
    // registry of types does.
    py::object scope = py::module_::import("types").attr("ModuleType")("tessaly");
    py::class_<Function> cls(scope, "_function", py::dynamic_attr(), py::module_local(),
                             py::custom_type_setup(&setup_function_type));
    cls.inc_ref();
    cls.def("__call__", &call_function).def("__repr__", &describe_function);
}

}  // namespace

py::object bind_held(py::handle fn, py::handle held) {
    return steal(PyMethod_New(fn.ptr(), held.ptr()));
}

namespace {

py::object named_function(py::handle module, const char* name, Function made) {
    register_function_type();
    py::object fn = py::cast(std::move(made));
    fn.attr("__name__") = py::str(name);
    fn.attr("__qualname__") = py::str(name);
    fn.attr("__module__") = module.attr("__name__");
    return fn;
}

}  // namespace

py::object make_function(py::handle module, const char* name, FunctionBody body) {
    return named_function(module, name, Function{std::move(body), nullptr, py::object()});
}

py::object make_function(py::handle module, const char* name, HeldFunctionBody body,
                         py::object held) {
    return named_function(module, name, Function{{}, body, std::move(held)});
}

}  // namespace tessaly
