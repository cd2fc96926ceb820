// NP: a lazy value that reads one variable of a data scope each time it is
// called, so waiting checks can be written on variables set during the run.
#include "language_helpers.hpp"

namespace grammel {

static void init_np(py::object self, py::object domain, py::object name) {
    self.attr("_data") = py::none();
    if (tessaly::truth(name)) {
        self.attr("_domain") = domain;
        self.attr("_name") = name;
    } else {
        // A single argument names a variable of the unnamed scope.
        self.attr("_domain") = py::str("");
        self.attr("_name") = domain;
    }
}

static py::object np_call(py::object self, py::object browser) {
    py::object scope = module_attr("SCOPE")(self.attr("_domain"));
    py::object name = self.attr("_name");
    if (!tessaly::contains(scope, name)) tessaly::raise_builtin(PyExc_NameError, name);
    self.attr("_data") = scope[name];
    return self.attr("_data");
}

static auto np_repr(py::object self) {
    return concat({py::str("NP("), printable(self.attr("_domain")), py::str(", "),
                   printable(self.attr("_name")), py::str(")")});
}

void bind_scope_reference(tessaly::ModuleInit& init) {
    ClassBuilder b(init.module, "NP");
    b.base(module_attr("Lazy"));
    b.init(&init_np, py::arg("self"), py::arg("domain"), py::arg("name") = py::str(""));
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
    b.method("__call__", &np_call, py::arg("self"), py::arg("browser"));
    b.method(
        "__hash__",
        [](py::object self) { return py::hash(py::make_tuple(self.attr("_domain"), self.attr("_name"))); },
        py::arg("self"));
    b.method("__len__", [](py::object self) { return 0; }, py::arg("self"));
    b.method("__repr__", &np_repr, py::arg("self"));
    init.bind("NP", b.build());
}

}  // namespace grammel
