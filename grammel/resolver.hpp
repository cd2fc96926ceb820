// The value resolver, for the module's other C++ files (expressions,
// statements, pointers): the same resolution as the module function `apply`.
#pragma once
#include "common.hpp"

namespace grammel {

namespace py = pybind11;

// Resolves a stored argument against the browser object; `arg` (a tuple)
// and `kwargs` (a dict) are handed on to every command, pointer and lazy
// value that is called; null handles stand for none.
py::object resolve(py::handle data, py::handle browser, py::handle arg = py::handle(),
                   py::handle kwargs = py::handle());

}  // namespace grammel
