#include "script_timeout.hpp"

#include <cmath>

#include "pyops.hpp"

namespace tessaly {

namespace {

// Milliseconds as the driver was last given them; None when not known.
const char* const kNoted = "_tessaly_script_timeout";

void note(py::handle connection, py::handle milliseconds) {
    if (PyObject_SetAttrString(connection.ptr(), kNoted, milliseconds.ptr()) != 0) {
        // A connection that keeps no attributes of others notes nothing.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
    }
}

// An answer without an error: the client's connection gives a failed
// command back as its answer rather than raising.
bool succeeded(py::handle response) {
    if (!PyDict_Check(response.ptr())) return false;
    auto answer = py::reinterpret_borrow<py::dict>(response);
    if (answer.contains("status") && !compare(answer["status"], py::int_(0), Py_EQ)) return false;
    if (!answer.contains("value")) return true;
    py::object value = answer["value"];
    return !(PyDict_Check(value.ptr()) && py::reinterpret_borrow<py::dict>(value).contains("error"));
}

}  // namespace

py::object send_noting_timeouts(py::handle connection, py::handle command, py::handle params,
                                const std::function<py::object()>& send) {
    bool sets_script = PyUnicode_Check(command.ptr()) &&
                       compare(command, py::str("setTimeouts"), Py_EQ) &&
                       PyDict_Check(params.ptr()) &&
                       py::reinterpret_borrow<py::dict>(params).contains("script");
    if (!sets_script) return send();
    py::object milliseconds = py::reinterpret_borrow<py::dict>(params)["script"];
    note(connection, py::none());
    py::object response = send();
    if (succeeded(response)) note(connection, milliseconds);
    return response;
}

bool has_script_timeout(py::handle driver, py::handle seconds) {
    py::object connection = attr_or(driver, "command_executor", py::none());
    py::object noted = attr_or(connection, kNoted, py::none());
    if (noted.is_none()) return false;
    double milliseconds;
    try {
        milliseconds = py::float_(py::reinterpret_borrow<py::object>(seconds)).cast<double>() * 1000;
    } catch (py::error_already_set& e) {
        // The driver's setter tells what is wrong with it.
        if (!e.matches(PyExc_Exception)) throw;
        return false;
    }
    if (!std::isfinite(milliseconds)) return false;
    auto sent = py::reinterpret_steal<py::object>(PyLong_FromDouble(std::trunc(milliseconds)));
    if (!sent) throw py::error_already_set();
    return compare(noted, sent, Py_EQ);
}

}  // namespace tessaly
