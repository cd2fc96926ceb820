// The evaluator of ExpAll and ExpAny nodes. Checks are polled through the
// node's op_wait, both operands resolved afresh at every poll, so a page that
// changes while a check waits is seen at the next poll. Computations wait
// for each operand's value, then compute once and wrap the result in a lazy
// value of the node's own meaning.
#include <string>

#include "collections.hpp"

namespace dsl::collection {

namespace {

struct Operands {
    py::object left;
    py::object right;
};

Operands written_order(py::object self) {
    py::object first = self.attr("_arg1"), second = self.attr("_arg2");
    if (tessaly::truth(self.attr("is_left"))) return {first, second};
    return {second, first};
}

py::object test_values(const Globals& g, Code c, Meaning m, py::handle self, py::handle left,
                       py::handle right) {
    switch (c) {
        case Code::EQ: case Code::NE: return check_equality(g, c, m, left, right);
        case Code::GT: case Code::LT: return check_membership(g, c, m, left, right);
        case Code::NGT: case Code::RGT: return check_substrings(g, c, m, self, left, right);
        case Code::GE: case Code::LE: return check_affixes(g, c, m, left, right);
        default: return check_patterns(g, c, m, left, right);
    }
}

// One poll: the left value is stored before the right operand is resolved,
// so a failing right operand leaves the new left value in the report.
py::object poll_once(const Globals& g, Code c, Meaning m, py::object self, py::object browser,
                     const Operands& ops) {
    py::object left = apply(g, ops.left, browser);
    self.attr("_data1") = left;
    py::object right = apply(g, ops.right, browser);
    self.attr("_data2") = right;
    return test_values(g, c, m, self, left, right);
}

// The callables the waits poll keep their objects in `held`, where the
// collector sees them; the code and the meaning go as numbers.
py::object poll_held(py::tuple held) {
    Operands ops{held[5], held[6]};
    return poll_once(Globals::of(held[0]), static_cast<Code>(held[1].cast<int>()),
                     static_cast<Meaning>(held[2].cast<int>()), held[3], held[4], ops);
}

py::object run_check(const Globals& g, Code c, Meaning m, py::object self, py::object browser,
                     const Operands& ops) {
    py::object fnc = tessaly::bind_held(
        py::cpp_function(&poll_held, py::name("fnc"), py::arg("held")),
        py::make_tuple(g.module(), static_cast<int>(c), static_cast<int>(m), self, browser, ops.left,
                       ops.right));
    return self.attr("op_wait")(fnc, self.attr("timeout")());
}

py::object negation_held(py::tuple held) {
    return py::bool_(negation_holds(static_cast<Meaning>(held[0].cast<int>()), held[1]));
}

py::object run_negation(const Globals& g, Meaning m, py::object self, py::object browser,
                        const Operands& ops) {
    py::object value = apply(g, ops.right, browser);
    self.attr("_data2") = value;
    if (!is_collect_or_dict(g, value)) return py::bool_(!tessaly::truth(value));
    // The same values are tested again at each poll; they are not read anew.
    py::object check =
        tessaly::bind_held(py::cpp_function(&negation_held, py::name("fnc"), py::arg("held")),
                           py::make_tuple(static_cast<int>(m), value));
    return self.attr("op_wait")(check, self.attr("timeout")(ops.right));
}

py::object value_held(py::tuple held) { return apply(Globals::of(held[0]), held[2], held[1]); }

py::object wait_value(const Globals& g, py::object self, py::object browser, py::object operand) {
    py::object resolve =
        tessaly::bind_held(py::cpp_function(&value_held, py::name("value"), py::arg("held")),
                           py::make_tuple(g.module(), browser, operand));
    return self.attr("op_wait")(resolve, self.attr("timeout")(operand));
}

py::object run_computation(const Globals& g, Code c, const char* wrapper, py::object self,
                           py::object browser, const Operands& ops) {
    // The absent operand of a rounding is no value to wait for: waiting on it
    // would spend the whole time-out before every rounding.
    if (c == Code::ROUND && ops.left.is_none())
        self.attr("_data1") = py::none();
    else
        self.attr("_data1") = wait_value(g, self, browser, ops.left);
    self.attr("_data2") = wait_value(g, self, browser, ops.right);
    if (c == Code::UNKNOWN) {
        py::str message = py::str("Неизвестный оператор ") + tessaly::str_of(self.attr("_operator"));
        tessaly::raise_error(g, "Failed", message);
    }
    return g[wrapper](compute(g, c, self.attr("_data1"), self.attr("_data2")));
}

// A node whose value is a truth: a check or a negation.
bool is_check_node(const Globals& g, py::handle operand) {
    if (!tessaly::is_instance(operand, g["Expression"])) return false;
    Code side = code_of(operand.attr("_operator"));
    return side == Code::NOT || is_check(side);
}

// `&` or `|` of two checks: their values are truths, not values to take one
// by one, so the node joins them as any other combination of checks does.
bool joins_checks(const Globals& g, Code c, const Operands& ops) {
    return (c == Code::AND || c == Code::OR) && is_check_node(g, ops.left) &&
           is_check_node(g, ops.right);
}

py::object evaluate(const Globals& g, Meaning m, const char* wrapper, py::object self,
                    py::object browser) {
    Operands ops = written_order(self);
    Code c = code_of(self.attr("_operator"));
    if (joins_checks(g, c, ops)) return g["Expression"].attr("__call__")(self, browser);
    if (is_check(c)) return run_check(g, c, m, self, browser, ops);
    if (c == Code::NOT) return run_negation(g, m, self, browser, ops);
    return run_computation(g, c, wrapper, self, browser, ops);
}

}  // namespace

void add_evaluator(ClassBuilder& b, const Globals& g, Meaning m, const char* wrapper_class) {
    std::string wrapper = wrapper_class;
    b.method(
        "__call__",
        [g, m, wrapper](py::object self, py::object browser) {
            return evaluate(g, m, wrapper.c_str(), self, browser);
        },
        py::arg("self"), py::arg("browser"));
}

}  // namespace dsl::collection
