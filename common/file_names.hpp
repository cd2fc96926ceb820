// The check that a name given for a file inside a folder stays inside it.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// Whether `name` is a plain file name: a non-empty text that is not "." or
// "..", holds no separator ("/" or "\") and no NUL, and is its own
// `basename` (the module's os.path.basename, read by the caller so a test
// that replaces it is seen).
bool is_bare_file_name(py::handle name, py::handle basename);

}  // namespace tessaly
