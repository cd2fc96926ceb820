// The binary operator methods of the deferred values (grammel's Lazy and the
// lazy collections of dsl): each method name with the code of the expression
// node it builds and whether the value is the left operand.
#pragma once

namespace tessaly {

struct OperatorMethod {
    const char* name;
    const char* code;
    bool left;
};

// Arithmetic and bitwise, each with its reflected method.
constexpr OperatorMethod kArithmeticOperators[] = {
    {"__add__", "ADD", true},       {"__radd__", "ADD", false},
    {"__and__", "AND", true},       {"__rand__", "AND", false},
    {"__sub__", "SUB", true},       {"__rsub__", "SUB", false},
    {"__mul__", "MUL", true},       {"__rmul__", "MUL", false},
    {"__truediv__", "DIV", true},   {"__rtruediv__", "DIV", false},
    {"__floordiv__", "FDIV", true}, {"__rfloordiv__", "FDIV", false},
    {"__mod__", "MOD", true},       {"__rmod__", "MOD", false},
    {"__pow__", "POW", true},       {"__rpow__", "POW", false},
    {"__or__", "OR", true},         {"__ror__", "OR", false},
};

// Comparisons have no reflected methods: the interpreter mirrors them onto
// the value's own method, so the value is always the left operand. Then the
// shifts (the "greater than" forms), subscript and matrix product (a regular
// expression match).
constexpr OperatorMethod kComparisonOperators[] = {
    {"__eq__", "EQ", true}, {"__ne__", "NE", true}, {"__gt__", "GT", true},
    {"__lt__", "LT", true}, {"__ge__", "GE", true}, {"__le__", "LE", true},
    {"__rshift__", "NGT", true}, {"__rrshift__", "NGT", false},
    {"__lshift__", "RGT", true}, {"__rlshift__", "RGT", false},
    {"__getitem__", "ITEM", true}, {"__matmul__", "RE", true},
};

}  // namespace tessaly
