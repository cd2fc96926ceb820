// The value resolver, for the module's other C++ files (expressions,
// statements, pointers): the same resolution as the module function `apply`.
#pragma once
#include "common.hpp"

namespace grammel {

namespace py = pybind11;

// Resolves a stored argument against the browser object; `arg` and `kwargs`
// are handed on to every command, pointer and lazy value that is called.
py::object resolve(py::handle data, py::handle browser, py::tuple arg = py::tuple(),
                   py::dict kwargs = py::dict());

}  // namespace grammel
