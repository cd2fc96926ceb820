// The operator layer of LazyAll and LazyAny: every operator builds a node of
// the collection's own meaning (ExpAll or ExpAny) and computes nothing. The
// node class is made after the operator classes, so it is read from the
// module when an operator runs.
#include <string>

#include "collections.hpp"

namespace dsl::collection {

namespace {

struct OperatorMethod {
    const char* name;
    const char* code;
    bool left;
};

// Comparisons have no reflected methods: the interpreter mirrors them onto
// the collection's own method, so the collection is always the left operand.
constexpr OperatorMethod kOperators[] = {
    {"__add__", "ADD", true},       {"__radd__", "ADD", false},
    {"__and__", "AND", true},       {"__rand__", "AND", false},
    {"__sub__", "SUB", true},       {"__rsub__", "SUB", false},
    {"__mul__", "MUL", true},       {"__rmul__", "MUL", false},
    {"__truediv__", "DIV", true},   {"__rtruediv__", "DIV", false},
    {"__floordiv__", "FDIV", true}, {"__rfloordiv__", "FDIV", false},
    {"__mod__", "MOD", true},       {"__rmod__", "MOD", false},
    {"__pow__", "POW", true},       {"__rpow__", "POW", false},
    {"__or__", "OR", true},         {"__ror__", "OR", false},
    {"__eq__", "EQ", true},         {"__ne__", "NE", true},
    {"__gt__", "GT", true},         {"__lt__", "LT", true},
    {"__ge__", "GE", true},         {"__le__", "LE", true},
    {"__rshift__", "NGT", true},    {"__rrshift__", "NGT", false},
    {"__lshift__", "RGT", true},    {"__rlshift__", "RGT", false},
    {"__matmul__", "RE", true},     {"__getitem__", "ITEM", true},
};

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
    for (const OperatorMethod& op : kOperators) add_binary(b, g, cls, op);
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
