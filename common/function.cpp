#include "function.hpp"

#include "classes.hpp"
#include "interp.hpp"
#include "pyops.hpp"

namespace tessaly {

namespace {

struct Function {
    FunctionBody body;
};

py::object call_function(Function& self, py::args args, py::kwargs kwargs) {
    return self.body(std::move(args), std::move(kwargs));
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
                             py::custom_type_setup(&untrack_before_free));
    cls.inc_ref();
    cls.def("__call__", &call_function).def("__repr__", &describe_function);
}

}  // namespace

py::object bind_held(py::handle fn, py::handle held) {
    return steal(PyMethod_New(fn.ptr(), held.ptr()));
}

py::object make_function(py::handle module, const char* name, FunctionBody body) {
    register_function_type();
    py::object fn = py::cast(Function{std::move(body)});
    fn.attr("__name__") = py::str(name);
    fn.attr("__qualname__") = py::str(name);
    fn.attr("__module__") = module.attr("__name__");
    return fn;
}

}  // namespace tessaly
