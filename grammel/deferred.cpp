// LazyArg, the deferred read of a scope variable, and Nothing, the unset
// value that any decision taken on it refuses.
#include "parts.hpp"
#include "support.hpp"

namespace grammel {

namespace {

// Every operator of an unset value gives the value back.
const char* const NOTHING_ALIASES[] = {
    "__radd__", "__and__", "__rand__", "__sub__", "__rsub__", "__mul__", "__rmul__",
    "__getitem__", "__truediv__", "__rtruediv__", "__floordiv__", "__rfloordiv__",
    "__mod__", "__rmod__", "__pow__", "__rpow__", "__or__", "__ror__", "__invert__",
    "__eq__", "__ne__", "__gt__", "__lt__", "__ge__", "__le__", "__rshift__",
    "__rrshift__", "__lshift__", "__rlshift__"};

[[noreturn]] void refuse_nothing(py::handle self) { raise_error("NothingError", self); }

void init_lazyarg(py::object self, py::object scope_name, py::object attr) {
    self.attr("_attr") = attr;
    self.attr("_scope") = scope_name;
}

py::object lazyarg_call(py::object self, py::args, py::kwargs) {
    py::object scope = module_attr("SCOPE")(self.attr("_scope"));
    py::object attr = self.attr("_attr");
    if (tessaly::contains(scope, attr)) return scope[attr];
    raise_error("VarError", attr);
}

auto lazyarg_repr(py::object self) {
    py::str name = py::type::of(self).attr("__name__");
    return py::str(name + py::str(" : <") + py::str(self) + py::str(">"));
}

void bind_lazy_arg(ModuleInit& init) {
    ClassBuilder b(init.module, "LazyArg");
    b.init(&init_lazyarg, py::arg("self"), py::arg("scope_name"), py::arg("attr"));
    b.method("__call__", &lazyarg_call);
    b.method("__str__", [](py::object self) { return py::str(self.attr("_attr")); });
    b.method("__repr__", &lazyarg_repr);
    init.bind("LazyArg", b.build());
}

auto nothing_repr(py::object self) {
    return tessaly::format("Nothing(%s)", py::make_tuple(self.attr("_name")));
}

void bind_nothing(ModuleInit& init) {
    ClassBuilder b(init.module, "Nothing");
    b.init([](py::object self, py::object name) { self.attr("_name") = name; }, py::arg("self"),
           py::arg("name"));
    b.method("__add__", [](py::object self, py::args, py::kwargs) { return self; });
    for (const char* name : NOTHING_ALIASES) b.alias(name, "__add__");
    b.method("__nonzero__", [](py::object self, py::args, py::kwargs) { refuse_nothing(self); });
    b.alias("__call__", "__nonzero__");
    b.alias("__bool__", "__nonzero__");
    b.method("__repr__", &nothing_repr);
    b.alias("__str__", "__repr__");
    // Item access answers every index with the value itself, so iteration
    // would never end: iterating an unset value is refused like using it.
    b.method("__iter__", [](py::object self) { refuse_nothing(self); });
    init.bind("Nothing", b.build());
}

}  // namespace

void bind_deferred(ModuleInit& init) {
    bind_lazy_arg(init);
    bind_nothing(init);
}

}  // namespace grammel
