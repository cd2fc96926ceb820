// Lazy: the deferred value of the test language. Its operators compute
// nothing; they build Expression nodes that are evaluated when the test runs.
#include <string>

#include "language_helpers.hpp"
#include "operator_methods.hpp"

namespace grammel {

py::object make_node(const char* code, py::handle first, py::handle second, bool left) {
    return module_attr("Expression")(py::str(code), first, second, py::bool_(left));
}

namespace {

using tessaly::kArithmeticOperators;
using tessaly::kComparisonOperators;
using tessaly::OperatorMethod;

void add_operators(ClassBuilder& b, const OperatorMethod* first, const OperatorMethod* last) {
    for (const OperatorMethod* op = first; op != last; ++op) {
        std::string code = op->code;
        bool left = op->left;
        b.method(
            op->name,
            [code, left](py::object self, py::object obj) {
                return make_node(code.c_str(), self, obj, left);
            },
            py::arg("self"), py::arg("obj"));
    }
}

}  // namespace

static py::str lazy_repr(py::object self) {
    py::str name = class_name(self);
    py::object data = self.attr("_data");
    if (!present(data)) return name;
    return concat({name, py::str("("), printable(data), py::str(")")});
}

static py::object lazy_iter(py::object self) {
    tessaly::raise_builtin(
        PyExc_TypeError,
        concat({py::str("Значение "), class_name(self), py::str(" не поддерживает перебор")}));
}

void bind_lazy(tessaly::ModuleInit& init) {
    ClassBuilder b(init.module, "Lazy");
    b.init([](py::object self, py::object data) { self.attr("_data") = data; },
           py::arg("self"), py::arg("data") = py::none());
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
    // Looked up on the instance, so a subclass that only overrides get_data
    // changes what a call gives.
    b.method("__call__", [](py::object self, py::object browser) { return self.attr("get_data")(); },
             py::arg("self"), py::arg("browser"));
    add_operators(b, std::begin(kArithmeticOperators), std::end(kArithmeticOperators));
    b.method("__invert__", [](py::object self) { return make_node("NOT", self, py::none(), false); },
             py::arg("self"));
    add_operators(b, std::begin(kComparisonOperators), std::end(kComparisonOperators));
    b.method(
        "__round__",
        [](py::object self, py::object ndigits) { return make_node("ROUND", self, py::none(), false); },
        py::arg("self"), py::arg("ndigits") = 0);
    b.alias("__trunc__", "__round__").alias("__floor__", "__round__").alias("__ceil__", "__round__");
    b.method("__len__", [](py::object self) { return 1; }, py::arg("self"));
    b.method("__repr__", &lazy_repr, py::arg("self"));
    // Item access answers every index with a new node, so the interpreter's
    // fallback iteration would never end: refuse it (and `in`, built on it).
    b.method("__iter__", &lazy_iter, py::arg("self"));
    init.bind("Lazy", b.build());
}

}  // namespace grammel
