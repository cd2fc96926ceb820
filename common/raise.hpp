// Raising the system's exceptions and reading the one being handled.
#pragma once
#include <pybind11/pybind11.h>

#include "globals.hpp"

namespace tessaly {

namespace py = pybind11;

// Raise an exception class with one argument: the instance is made first,
// so a tuple argument is not unpacked into several.
[[noreturn]] void raise_instance(py::handle cls, py::handle arg);
// The same for the error class the module bound under `name` (from
// `errors`), read when it is raised, so a replacement is the one raised.
[[noreturn]] void raise_error(const Globals& g, const char* name, py::handle arg);
[[noreturn]] void raise_error(const Globals& g, const char* name, const char* message);
// The same for a builtin class (TypeError(obj), KeyError(key), ...).
[[noreturn]] void raise_builtin(PyObject* exc_type, py::handle arg);

// The exception being handled, formatted as traceback.format_exc() does.
// Inside a C++ catch of error_already_set, pass the exception.
py::str format_exc();
py::str format_exc(py::error_already_set& e);
// An exception object and its traceback (none for an error raised by
// compiled code), formatted with the traceback's header in either case.
py::str format_exception(py::handle value, py::handle tb);

}  // namespace tessaly
