// The session's life up to closing: construction on a browser extension,
// binding to a test, window state, history, links and the truth test.
#include "browsers.hpp"

namespace browsers {

namespace {

// Everything after the extension object exists; a failure here ends the
// started WebDriver and the session folders before the error leaves, so no
// browser, driver or folder stays behind that nobody holds.
void start_session(const Globals& g, py::object self, py::object extension) {
    try {
        py::object driver = extension.attr("get_driver")();
        self.attr("_driver") = driver;
        self.attr("_handles") = driver.attr("window_handles");
        driver.attr("implicitly_wait")(0);
        set_script_timeout(driver, g["CONFIG"].attr("SCRIPT_TIMEOUT"));
        extension.attr("login")();
    } catch (py::error_already_set& e) {
        try {
            extension.attr("sync_quit")();
        } catch (py::error_already_set& ignored) {
            if (!ignored.matches(PyExc_Exception)) throw;
        }
        self.attr("_driver") = py::none();
        throw;
    }
}

void init_session(const Globals& g, py::object self, py::object name) {
    self.attr("_test") = py::none();
    self.attr("_name") = name.attr("lower")().attr("strip")();
    self.attr("_browser_obj") = g["WebBrowser"].attr("get_browser")(self.attr("_name"));
    start_session(g, self, self.attr("_browser_obj"));
}

void start_test(py::object self, py::object test) {
    py::object size = test.attr("size");
    if (size.equal(py::str("maximize"))) {
        self.attr("maximize")();
    } else if (size.equal(py::str("fullscreen"))) {
        self.attr("fullscreen")();
    } else if (size.equal(py::str("minimize"))) {
        self.attr("minimize")();
    } else {
        auto [width, height] = tessaly::unpack<2>(size);
        self.attr("_driver").attr("set_window_size")(width, height);
    }
    self.attr("_test") = test;
}

// A session whose browser was ended by force (a command past its time limit,
// a stop) is closed although its WebDriver object is still held.
py::bool_ is_open(py::object self) {
    if (!tessaly::truth(self.attr("_driver"))) return py::bool_(false);
    py::object extension = tessaly::attr_or(self, "_browser_obj", py::none());
    return py::bool_(!tessaly::has_attr(extension, "_driver") ||
                    tessaly::truth(extension.attr("_driver")));
}

// One WebDriver command, its answer dropped.
void driver_call(py::object self, const char* command) { self.attr("_driver").attr(command)(); }

}  // namespace

void add_session_members(ClassBuilder& b, const Globals& g) {
    b.init([g](py::object self, py::object name) { init_session(g, self, name); },
           py::arg("self"), py::arg("name"));
    b.method("start_test", &start_test, py::arg("self"), py::arg("test"));
    b.method("get_test", [](py::object self) { return self.attr("_test"); });
    b.method("get_driver", [](py::object self) { return self.attr("_driver"); });
}

void add_window_state_members(ClassBuilder& b, const Globals& g) {
    b.method("get_links", [](py::object self) {
        return self.attr("_browser_obj").attr("get_links")();
    });
    b.method("maximize", [](py::object self) { driver_call(self, "maximize_window"); });
    b.method("fullscreen", [](py::object self) { driver_call(self, "fullscreen_window"); });
    b.method("minimize", [](py::object self) { driver_call(self, "minimize_window"); });
}

void add_history_members(ClassBuilder& b, const Globals& g) {
    b.method("refresh", [](py::object self) { driver_call(self, "refresh"); });
    b.method("back", [](py::object self) { driver_call(self, "back"); });
    b.method("forward", [](py::object self) { driver_call(self, "forward"); });
}

void add_identity_members(ClassBuilder& b, const Globals& g) {
    b.property("browser_name", [](py::object self) { return self.attr("_name"); });
    b.property("browser_version", [](py::object self) {
        return self.attr("_browser_obj").attr("version");
    });
    b.method("__enter__", [](py::object self) { return self; });
}

void add_truth_members(ClassBuilder& b, const Globals& g) {
    b.method("__nonzero__", &is_open);
    b.alias("__bool__", "__nonzero__");
}

}  // namespace browsers
