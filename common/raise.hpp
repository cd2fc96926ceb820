// Raising the system's exceptions and reading the one being handled.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// The class `name` of the module `errors`, looked up at call time.
py::object error_class(const char* name);

// Raise an exception class with one argument: the instance is made first,
// so a tuple argument is not unpacked into several.
[[noreturn]] void raise_instance(py::handle cls, py::handle arg);
[[noreturn]] void raise_error(const char* name, py::handle arg);
[[noreturn]] void raise_error(const char* name, const char* message);
// The same for a builtin class (TypeError(obj), KeyError(key), ...).
[[noreturn]] void raise_builtin(PyObject* exc_type, py::handle arg);

// True when the pending error (or `e`) is an instance of the `errors` class.
bool error_matches(py::error_already_set& e, const char* name);

// The exception being handled, formatted as traceback.format_exc() does.
// Inside a C++ catch of error_already_set, pass the exception.
py::str format_exc();
py::str format_exc(py::error_already_set& e);
// An exception object and its traceback (none for an error raised by
// compiled code), formatted with the traceback's header in either case.
py::str format_exception(py::handle value, py::handle tb);

}  // namespace tessaly
