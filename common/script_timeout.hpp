// The script time-out a session's WebDriver has, as its command connection
// saw it set. The session's connections note every setTimeouts that passes
// through them, whoever sent it (the system, or a tester's step through the
// driver's own setters), so a page script sets its time-out only when the
// session's differs, without a round trip to ask.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// Sends a command through `connection` (`send` does): a script time-out it
// sets is unknown while it is on its way and noted once the driver took it.
py::object send_noting_timeouts(py::handle connection, py::handle command, py::handle params,
                                const std::function<py::object()>& send);

// Whether the session of `driver` has the script time-out of `seconds`, as
// WebDriver clients send it (whole milliseconds); false when not known.
bool has_script_timeout(py::handle driver, py::handle seconds);

}  // namespace tessaly
