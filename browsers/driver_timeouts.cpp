// The script time-out of a session's WebDriver, set only when it changes:
// every page script asks for its time-out before it runs and for the
// configured one after it, and most ask for the one the driver already has,
// a round trip each time.
#include "browsers.hpp"

namespace browsers {

namespace {

// The last value set through here lives on the driver object itself, so a
// new driver (a restarted session) starts without one and is set at once.
const char* const kKept = "_tessaly_script_timeout";

}  // namespace

void set_script_timeout(py::handle driver, py::handle seconds, bool always) {
    if (!always) {
        py::object last = tessaly::attr_or(driver, kKept, py::none());
        if (!last.is_none() && tessaly::compare(last, seconds, Py_EQ)) return;
    }
    driver.attr("set_script_timeout")(seconds);
    // A driver that keeps no attributes of others is simply set every time.
    if (PyObject_SetAttrString(driver.ptr(), kKept, seconds.ptr()) != 0) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
    }
}

}  // namespace browsers
