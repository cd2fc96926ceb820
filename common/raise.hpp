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
// compiled code), formatted with the traceback's header in either case, the
// error it was raised while handling before it, and its last line with the
// error's message (error_message).
py::str format_exception(py::handle value, py::handle tb);

// The caught error's value, carrying the frames it was caught with as its
// __traceback__ (compiled code may catch it before they are set), so a
// traceback that tells it as the context of another error shows them.
py::object caught_value(py::error_already_set& e);

// The one text an error is told with. The interpreter shows an error raised
// with several arguments as their tuple; for the system's own errors (the
// classes of `errors`) the message is the first argument, then the others
// but a traceback text (which the traceback tells), then the cause it was
// raised from: a driver's own message, an open dialog with its text. A
// driver's error for an open dialog is told as that dialog; any other
// driver's error by the first line of its message (a time-out by its whole
// text), without the client's "Message: ", the session lines and the stack.
// Any other error (a tester's own) gives str(error).
py::str error_message(py::handle error);
// An error in a few words, as the cause of another: the dialog that blocked
// a command, with its text; a driver's message without its session lines and
// stack trace; else the error's class and the first line of its message.
py::str error_cause(py::handle error);
// What a driver's error tells besides its message: the session lines and
// the stack trace; empty for any other error.
py::str driver_details(py::handle error);
// The driver's error among the error and the errors it was raised from or
// while handling, nearest first; None when there is none.
py::object driver_error_in(py::handle error);
// The dialog the error, or one it was raised from, was refused for, named
// as error_cause names it; empty when none was.
py::str open_dialog(py::handle error);

// The page read's words for an address it cannot read.
extern const char* const kNoPageUrl;
// Whether the error is a driver's refusal for a dialog the page opened.
bool is_dialog_refusal(py::handle error);
// Such a refusal told as the page read that meets the dialog tells it: the
// class `fatal` with the read's words and the refusal's traceback, raised
// from the refusal. The driver has dismissed the dialog as it refused, so
// this is the one place left that names it.
[[noreturn]] void raise_dialog_refusal(py::handle fatal, py::error_already_set& refusal);

}  // namespace tessaly
