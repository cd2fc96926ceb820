// The operator layer of LazyAll and LazyAny: every operator builds a node of
// the collection's own meaning (ExpAll or ExpAny) and computes nothing. The
// node class is made after the operator classes, so it is read from the
// module when an operator runs.
#include <string>

#include "collections.hpp"
#include "operator_methods.hpp"

namespace dsl::collection {

namespace {

using tessaly::OperatorMethod;

py::object build_node(const Globals& g, const std::string& node_class, const char* code,
                      py::handle first, py::handle second, bool left) {
    return g[node_class.c_str()](py::str(code), first, second, py::bool_(left));
}

void add_binary(ClassBuilder& b, const Globals& g, const std::string& node_class,
                const OperatorMethod& op) {
    const char* code = op.code;
    bool left = op.left;
    b.method(
        op.name,
        [g, node_class, code, left](py::object self, py::object obj) {
            return build_node(g, node_class, code, self, obj, left);
        },
        py::arg("self"), py::arg("obj"));
}

}  // namespace

void add_collection_operators(ClassBuilder& b, const Globals& g, const char* node_class) {
    std::string cls = node_class;
    for (const OperatorMethod& op : tessaly::kArithmeticOperators) add_binary(b, g, cls, op);
    for (const OperatorMethod& op : tessaly::kComparisonOperators) add_binary(b, g, cls, op);
    b.method(
        "__invert__",
        [g, cls](py::object self) { return build_node(g, cls, "NOT", self, py::none(), false); },
        py::arg("self"));
    // round(), math.trunc/floor/ceil all build the same node; the digits are
    // not used.
    b.method(
        "__round__",
        [g, cls](py::object self, py::object ndigits) {
            return build_node(g, cls, "ROUND", self, py::none(), false);
        },
        py::arg("self"), py::arg("ndigits") = 0);
    b.alias("__trunc__", "__round__").alias("__floor__", "__round__").alias("__ceil__", "__round__");
}

}  // namespace dsl::collection
