#include "raise.hpp"

#include <optional>

#include "pyops.hpp"

namespace tessaly {

void raise_instance(py::handle cls, py::handle arg) {
    PyObject* inst = PyObject_CallOneArg(cls.ptr(), arg.ptr());
    if (!inst) throw py::error_already_set();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(inst)), inst);
    Py_DECREF(inst);
    throw py::error_already_set();
}

void raise_error(const Globals& g, const char* name, py::handle arg) {
    raise_instance(g[name], arg);
}

void raise_error(const Globals& g, const char* name, const char* message) {
    raise_instance(g[name], py::str(message));
}

void raise_builtin(PyObject* exc_type, py::handle arg) {
    raise_instance(exc_type, arg);
}

py::str format_exc() {
    return py::module_::import("traceback").attr("format_exc")();
}

namespace {

const char* const kTracebackHeader = "Traceback (most recent call last):";

bool is_traceback_text(py::handle arg) {
    return PyUnicode_Check(arg.ptr()) &&
           truth(py::reinterpret_borrow<py::str>(arg).attr("startswith")(kTracebackHeader));
}

py::str stripped(py::handle text) { return py::str(text).attr("strip")(); }

py::str first_line(py::handle text) {
    py::list lines = stripped(text).attr("splitlines")();
    return lines.size() ? stripped(lines[0]) : py::str("");
}

py::str joined(py::handle separator, const py::list& parts) {
    return py::str(separator).attr("join")(parts);
}

// A class of the driver client's errors, where the client is loaded (an
// error of it cannot exist otherwise).
bool is_client_error(py::handle error, const char* name) {
    py::object modules = py::reinterpret_borrow<py::object>(PySys_GetObject("modules"));
    if (!modules || !PyDict_Check(modules.ptr())) return false;
    py::object module = py::reinterpret_borrow<py::object>(
        PyDict_GetItemWithError(modules.ptr(), py::str("selenium.common.exceptions").ptr()));
    if (!module) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return false;
    }
    py::object cls = attr_or(module, name, py::none());
    if (!PyType_Check(cls.ptr())) return false;
    int is = PyObject_IsInstance(error.ptr(), cls.ptr());
    if (is < 0) throw py::error_already_set();
    return is == 1;
}

bool is_driver_error(py::handle error) { return is_client_error(error, "WebDriverException"); }

// The system's own errors are the classes of its `errors` module and those
// derived from them; a tester's class, or the interpreter's, is shown as
// the interpreter shows it.
bool is_own_error(py::handle error) {
    for (py::handle cls : py::type::handle_of(error).attr("__mro__"))
        if (str_of(attr_or(cls, "__module__", py::str(""))).equal(py::str("errors"))) return true;
    return false;
}

// The driver's message split where its session lines begin: the lines of
// its own text, then the rest.
bool is_session_line(py::handle line) {
    return truth(stripped(line).attr("startswith")("(Session info:"));
}

py::list driver_lines(py::handle error, bool own) {
    py::list out;
    py::object msg = attr_or(error, "msg", py::none());
    if (!PyUnicode_Check(msg.ptr())) return out;
    bool session = false;
    for (py::handle line : py::list(py::str(msg).attr("splitlines")())) {
        session = session || is_session_line(line);
        if (session != own) out.append(line);
    }
    return out;
}

// A driver's error in its own words: the first line of its message; a
// time-out (ours carry a text of several lines) its whole text. Never the
// client's "Message: ", the session lines or the stack.
py::str driver_message(py::handle error) {
    py::list lines = driver_lines(error, true);
    if (is_client_error(error, "TimeoutException"))
        return stripped(joined(py::str("\n"), lines));
    for (py::handle line : lines)
        if (truth(stripped(line))) return stripped(line);
    return py::str("");
}

// The text of the dialog a driver's refusal tells; None when it tells
// none. The driver cuts an empty text wrongly: its message then ends in
// "{Alert text : }" and its text is that message's start.
py::object dialog_text(py::handle error) {
    py::object text = error.attr("alert_text");
    if (!PyUnicode_Check(text.ptr())) return py::none();
    const char* cut = "{Alert text : ";
    if (py::str(text).equal(py::str(cut))) {
        py::list lines = driver_lines(error, true);
        if (lines.size() && truth(stripped(lines[0]).attr("endswith")(py::str(cut) + py::str("}"))))
            return py::str("");
    }
    return text;
}

// The texts of an error's arguments when the error shows them as a tuple;
// nothing for any other error, nor for one that is not the system's own.
// A traceback text is left to the traceback.
std::optional<py::list> argument_texts(py::handle error) {
    if (!is_own_error(error)) return std::nullopt;
    py::object args = attr_or(error, "args", py::none());
    if (!PyTuple_Check(args.ptr()) || PyTuple_GET_SIZE(args.ptr()) < 2) return std::nullopt;
    if (!str_of(error).equal(str_of(args))) return std::nullopt;
    py::list texts;
    py::ssize_t i = 0;
    for (py::handle arg : args) {
        bool first = i++ == 0;
        if (!first && is_traceback_text(arg)) continue;
        py::str text = stripped(first || PyUnicode_Check(arg.ptr()) ? str_of(arg) : printable(arg));
        if (truth(text)) texts.append(text);
    }
    return texts;
}

py::str own_message(py::handle error) {
    std::optional<py::list> texts = argument_texts(error);
    if (!texts) return str_of(error);
    py::str head = texts->size() ? py::str((*texts)[0]) : py::str("");
    py::list rest;
    for (py::size_t i = 1; i < texts->size(); ++i) rest.append((*texts)[i]);
    if (!rest.size()) return head;
    py::str tail = joined(py::str(", "), rest);
    return truth(head) ? py::str(head + py::str(": ") + tail) : tail;
}

// The error this one was raised from, or while handling; None when none.
py::object cause_of(py::handle error) {
    py::object cause = attr_or(error, "__cause__", py::none());
    if (cause.is_none() && !truth(attr_or(error, "__suppress_context__", py::bool_(false))))
        cause = attr_or(error, "__context__", py::none());
    if (!PyExceptionInstance_Check(cause.ptr())) return py::none();
    return cause;
}

}  // namespace

py::object caught_value(py::error_already_set& e) {
    py::object value = e.value();
    if (!value || value.is_none()) return value;
    if (attr_or(value, "__traceback__", py::none()).is_none() && e.trace() &&
        PyException_SetTraceback(value.ptr(), e.trace().ptr()) < 0)
        throw py::error_already_set();
    return value;
}

py::str error_cause(py::handle cause) {
    if (has_attr(cause, "alert_text")) {
        py::object text = dialog_text(cause);
        if (PyUnicode_Check(text.ptr()))
            return py::str("на странице открыт диалог с текстом ") + printable(text);
        return py::str("на странице открыт диалог");
    }
    py::str name = py::type::handle_of(cause).attr("__name__");
    if (is_driver_error(cause)) {
        py::str text = first_line(driver_message(cause));
        return truth(text) ? text : name;
    }
    py::str text = first_line(own_message(cause));
    return truth(text) ? py::str(name + py::str(": ") + text) : name;
}

py::str error_message(py::handle error) {
    // A driver's refusal for an open dialog is told by the dialog, as it is
    // where it is the cause of another error.
    if (has_attr(error, "alert_text")) return error_cause(error);
    if (is_driver_error(error)) return driver_message(error);
    py::str message = own_message(error);
    if (!argument_texts(error)) return message;
    py::object cause = cause_of(error);
    if (cause.is_none()) return message;
    py::str told = error_cause(cause);
    if (!truth(told) || contains(message, told)) return message;
    return truth(message) ? py::str(message + py::str(": ") + told) : told;
}

py::str driver_details(py::handle error) {
    if (!is_driver_error(error)) return py::str("");
    py::list lines = driver_lines(error, false);
    py::object stack = attr_or(error, "stacktrace", py::none());
    if (PyList_Check(stack.ptr()) || PyTuple_Check(stack.ptr())) {
        if (py::len(stack)) lines.append(py::str("Stacktrace:"));
        for (py::handle line : stack) lines.append(str_of(line));
    }
    return stripped(joined(py::str("\n"), lines));
}

py::object driver_error_in(py::handle error) {
    py::object at = py::reinterpret_borrow<py::object>(error);
    // A chain of causes is short; the bound only guards against a loop.
    // A time-out of our own raised over the driver's refusal is a driver
    // error too, with none of the driver's lines: the refusal has them.
    py::object first = py::none();
    for (int depth = 0; depth < 16 && !at.is_none(); ++depth) {
        if (is_driver_error(at)) {
            if (truth(driver_details(at))) return at;
            if (first.is_none()) first = at;
        }
        at = cause_of(at);
    }
    return first;
}

py::str open_dialog(py::handle error) {
    py::object at = py::reinterpret_borrow<py::object>(error);
    for (int depth = 0; depth < 16 && !at.is_none(); ++depth) {
        if (has_attr(at, "alert_text")) return error_cause(at);
        at = cause_of(at);
    }
    return py::str("");
}

const char* const kNoPageUrl = "Невозможно получить URL страницы!";

bool is_dialog_refusal(py::handle error) {
    return is_driver_error(error) && has_attr(error, "alert_text");
}

void raise_dialog_refusal(py::handle fatal, py::error_already_set& refusal) {
    py::object args = py::make_tuple(py::str(kNoPageUrl), format_exc(refusal));
    PyObject* inst = PyObject_Call(fatal.ptr(), args.ptr(), nullptr);
    if (!inst) throw py::error_already_set();
    py::object cause = caught_value(refusal);
    if (cause && !cause.is_none()) PyException_SetContext(inst, cause.release().ptr());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(inst)), inst);
    Py_DECREF(inst);
    throw py::error_already_set();
}

py::str format_exception(py::handle value, py::handle tb) {
    py::module_ traceback = py::module_::import("traceback");
    py::object type = py::reinterpret_borrow<py::object>(py::type::handle_of(value));
    py::object trace = tb ? py::reinterpret_borrow<py::object>(tb) : py::none();
    py::list lines = traceback.attr("format_exception")(type, value, trace);
    py::list only = traceback.attr("format_exception_only")(type, value);
    // The last line tells the error as the record does, not as the tuple
    // of its arguments. An error whose text cannot be made keeps the line
    // the interpreter wrote for it.
    try {
        py::str shown = str_of(value), message = error_message(value);
        py::str suffix = py::str(": ") + shown + py::str("\n");
        py::ssize_t last = py::len(lines) - py::len(only);
        if (!message.equal(shown) && only.size() && last >= 0 &&
            truth(py::str(only[0]).attr("endswith")(suffix))) {
            py::str line = only[0];
            py::ssize_t keep = py::len(line) - py::len(suffix);
            lines[last] = py::str(line[py::slice(0, keep, 1)]) + py::str(": ") + message + py::str("\n");
        }
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    // The driver's error under this one that the record tells apart, with
    // its session lines and stack: the traceback tells it by its own lines,
    // so the stack is shown once.
    py::object apart = driver_error_in(value);
    if (!apart.is_none() && !apart.is(value) && truth(driver_details(apart))) {
        py::object kind = py::reinterpret_borrow<py::object>(py::type::handle_of(apart));
        py::list told = traceback.attr("format_exception_only")(kind, apart);
        py::list own = driver_lines(apart, true);
        py::str whole = str_of(apart) + py::str("\n");
        if (told.size() == 1 && own.size() && truth(py::str(told[0]).attr("endswith")(whole))) {
            py::str line = told[0];
            py::str head = line[py::slice(0, py::len(line) - py::len(whole), 1)];
            py::str short_form = head + py::str("Message: ") + joined(py::str("\n"), own) + py::str("\n");
            for (py::size_t i = 0; i < lines.size(); ++i)
                if (py::str(lines[i]).equal(line)) lines[i] = short_form;
        }
    }
    py::str text = joined(py::str(""), lines);
    // An error raised by compiled code has no frame; alone, its text still
    // reads as a traceback does.
    if (trace.is_none() && lines.size() == only.size())
        return py::str(py::str(kTracebackHeader) + py::str("\n") + text);
    return text;
}

py::str format_exc(py::error_already_set& e) {
    return format_exception(e.value(), e.trace());
}

}  // namespace tessaly
