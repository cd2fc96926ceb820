// What the exec step of errors binds with: the making of an error class.
#pragma once
#include "common.hpp"

namespace errors {

namespace py = pybind11;

// An error class under `base`, bound in the module as `name`.
py::object make_error(tessaly::ModuleInit& init, const char* name, py::handle base,
                      const char* doc);
// NothingError's get_nothing(): the unset value (or message) it was raised with.
void add_get_nothing(py::handle cls);

}  // namespace errors
