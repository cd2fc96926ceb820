// Value helpers shared by the collection checks and computations: the
// opcode table, the shape tests of values and the interpreter operations
// they are built from.
#include <utility>

#include "collections.hpp"

namespace dsl::collection {

namespace {

// code_of searches this table from the top, so an opcode left out of it comes back as UNKNOWN even
// when the enum has it.
constexpr std::pair<const char*, Code> kCodes[] = {
    {"RE", Code::RE},     {"NOT", Code::NOT},     {"AND", Code::AND},   {"OR", Code::OR},
    {"EQ", Code::EQ},     {"NE", Code::NE},       {"GT", Code::GT},     {"LT", Code::LT},
    {"NGT", Code::NGT},   {"RGT", Code::RGT},     {"GE", Code::GE},     {"LE", Code::LE},
    {"ITEM", Code::ITEM}, {"ROUND", Code::ROUND}, {"ADD", Code::ADD},   {"SUB", Code::SUB},
    {"MUL", Code::MUL},   {"DIV", Code::DIV},     {"FDIV", Code::FDIV}, {"MOD", Code::MOD},
    {"POW", Code::POW},
};

}  // namespace

// The match is exact and case-sensitive: "EQ" gives Code::EQ, "eq" gives UNKNOWN. The type test
// has to come first, because the comparison below accepts only a str object.
Code code_of(py::handle op) {
    if (!PyUnicode_Check(op.ptr())) return Code::UNKNOWN;
    for (const auto& [name, code] : kCodes)
        if (PyUnicode_CompareWithASCIIString(op.ptr(), name) == 0) return code;
    return Code::UNKNOWN;
}

// NOT, ITEM, ROUND, the arithmetic codes and UNKNOWN fall to the default. A new check code has to
// be listed here as well as in kCodes.
bool is_check(Code c) {
    switch (c) {
        case Code::RE: case Code::AND: case Code::OR: case Code::EQ: case Code::NE:
        case Code::GT: case Code::LT: case Code::NGT: case Code::RGT: case Code::GE:
        case Code::LE:
            return true;
        default:
            return false;
    }
}

bool is_collect(const Globals& g, py::handle value) {
    return tessaly::truth(g["is_collect"](value));
}

bool is_collect_or_dict(const Globals& g, py::handle value) {
    return is_collect(g, value) || PyDict_Check(value.ptr());
}

py::object apply(const Globals& g, py::handle operand, py::handle browser) {
    return g["apply"](operand, browser);
}

// With Any, [3, 5] against 4 under Py_GT: 3 fails and decides nothing, 5 passes and returns true.
// With All the same input returns false at 3, and 5 is never compared.
bool each_compared(Meaning m, py::handle left, py::handle right, int op) {
    Verdict v(m);
    for (py::handle x : left)
        if (v.decides(tessaly::truth(tessaly::rich_compare(x, right, op)))) return v.decided();
    return v.undecided();
}

py::object lowered_text(py::handle value) {
    return tessaly::str_of(value).attr("lower")();
}

}  // namespace dsl::collection
