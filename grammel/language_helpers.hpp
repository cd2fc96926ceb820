// Small helpers shared by the lazy values, expressions and statements of the
// language: presence tests, report pairs, texts, weights and raising with a
// context.
#pragma once
#include <initializer_list>
#include <vector>

#include "common.hpp"
#include "position.hpp"
#include "resolver.hpp"
#include "support.hpp"

namespace grammel {

namespace py = pybind11;

// Whether a field holds something (tessaly::present, with the module's
// Expression as the node class).
bool present(py::handle value);

// CONFIG.<name>, read at each use.
py::object config_item(const char* name);
py::object setting(const py::str& name);

// owner.<name> for a class, answered by its metaclass's __getattr__ without
// the failed lookup before it when the class and metaclass hold no such name.
py::object class_attr(py::handle owner, const py::str& name);

// A report pair (label, value).
py::tuple pair(const char* label, py::handle value);

// A `debug_data` method giving the (label, field value) pairs of the listed
// instance fields, in order.
struct DebugField {
    const char* label;
    const char* field;
};
void add_debug_data(ClassBuilder& b, std::vector<DebugField> fields);

// "NAME(" + the printable forms of the listed fields joined by ", " + ")".
py::str call_form(const char* name, py::handle self, std::initializer_list<const char*> fields);

// A weight as `len()` may return it: whole, never below 0, at most the
// largest size the interpreter takes (a float is rounded up, NaN counts 0).
Py_ssize_t clamp_weight(py::handle weight);

using tessaly::printable;
using tessaly::str_of;

// The texts joined end to end (the interpreter's own join, so any text the
// interpreter holds passes unchanged).
py::str concat(std::initializer_list<py::object> parts);

// The name of the value's class.
py::str class_name(py::handle value);

// Raises the error class the module bound under `error_name` with one
// argument, the caught exception attached as its context.
[[noreturn]] void raise_with_context(const char* error_name, py::handle arg,
                                     py::error_already_set& cause);

// The node a lazy value's operator builds: Expression(code, self, other, left).
py::object make_node(const char* code, py::handle first, py::handle second, bool left);

}  // namespace grammel
