// Identifier form and selector helpers, for the module's other C++ files.
#pragma once
#include "common.hpp"

namespace grammel {

namespace py = pybind11;

// The identifier form of a value: its text, lower-cased, without blanks and
// quotes. ValueError "Недопустимое значение идентификатора!" for an empty
// result unless `is_null` allows it.
py::str tokenize(py::handle token, bool is_null = false);

// The weight of a selector for a command of base weight `weigh`, scaled by
// half of `timeout`: a whole number, never below 0.
py::object selector_weight(py::handle selector, py::handle weigh, py::handle timeout);

// The value a "scope::name/variable" text names, or the text itself.
py::object scope_reference(py::handle selector);

}  // namespace grammel
