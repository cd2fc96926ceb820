// The collection commands ALL and ANY, their operator layer (LazyAll,
// LazyAny) and their evaluators (ExpAll, ExpAny). Each file binds or serves
// one concern; collections.cpp makes the six classes in their order.
#pragma once
#include <pybind11/pybind11.h>

#include "common.hpp"

namespace dsl::collection {

namespace py = pybind11;
using tessaly::ClassBuilder;
using tessaly::Globals;

// The two meanings of a collection check: every element (or pair) must
// pass, or one suffices.
enum class Meaning { All, Any };

// Folds test results in order: All stops at the first failure (False), Any
// at the first success (True); with nothing left to test All holds and Any
// fails.
class Verdict {
public:
    explicit Verdict(Meaning m) : any_(m == Meaning::Any) {}
    // Takes one test result; true when it decides the check.
    bool decides(bool passed) const { return any_ ? passed : !passed; }
    // The result once a test decided it, and when none did.
    bool decided() const { return any_; }
    bool undecided() const { return !any_; }

private:
    bool any_;
};

// The opcodes of the collection nodes.
enum class Code { RE, NOT, AND, OR, EQ, NE, GT, LT, NGT, RGT, GE, LE,
                  ITEM, ROUND, ADD, SUB, MUL, DIV, FDIV, MOD, POW, UNKNOWN };

Code code_of(py::handle op);
// Codes whose evaluation polls a check with both operands resolved afresh.
bool is_check(Code c);

// ---- shared value helpers: collection_values.cpp ----
// A collection of the utilities (list, tuple, set, frozenset), read through
// the module's `is_collect` at call time.
bool is_collect(const Globals& g, py::handle value);
// A collection or a dictionary (subclasses included).
bool is_collect_or_dict(const Globals& g, py::handle value);
// apply(operand, browser) of the DSL core, looked up at call time.
py::object apply(const Globals& g, py::handle operand, py::handle browser);
// Folds the truth of `x <op> right` for each element x of `left`, the
// comparison's own result tested (no identity shortcut).
bool each_compared(Meaning m, py::handle left, py::handle right, int op);
// str(value).lower()
py::object lowered_text(py::handle value);

// ---- operator layer: collection_lazy.cpp ----
// The operator methods of LazyAll (node class "ExpAll") or LazyAny ("ExpAny").
void add_collection_operators(ClassBuilder& b, const Globals& g, const char* node_class);

// ---- the commands: collection_commands.cpp ----
// The members of ALL (`missing_fails`) or ANY.
void add_command_members(ClassBuilder& b, const Globals& g, const char* name, bool missing_fails);

// ---- evaluator frame: collection_eval.cpp ----
// ExpAll.__call__ / ExpAny.__call__; results are wrapped in `wrapper_class`.
void add_evaluator(ClassBuilder& b, const Globals& g, Meaning m, const char* wrapper_class);

// ---- checks, one test of the two resolved values each poll ----
// collection_equality.cpp: EQ, NE
py::object check_equality(const Globals& g, Code c, Meaning m, py::handle left, py::handle right);
// collection_containment.cpp: GT, LT (membership) and NGT, RGT (case-blind
// substrings; stores the lowered container list into the node)
py::object check_membership(const Globals& g, Code c, Meaning m, py::handle left,
                            py::handle right);
py::object check_substrings(const Globals& g, Code c, Meaning m, py::handle node,
                            py::handle left, py::handle right);
// collection_affixes.cpp: GE, LE
py::object check_affixes(const Globals& g, Code c, Meaning m, py::handle left, py::handle right);
// collection_patterns.cpp: RE (a single left value is matched whole), AND, OR
py::object check_patterns(const Globals& g, Code c, Meaning m, py::handle left, py::handle right);

// ---- computations: collection_compute.cpp ----
// ITEM, ROUND and the arithmetic codes on the two waited values.
py::object compute(const Globals& g, Code c, py::handle left, py::handle right);
// The negation test over a collection value, made once per evaluation.
bool negation_holds(Meaning m, py::handle values);

}  // namespace dsl::collection
