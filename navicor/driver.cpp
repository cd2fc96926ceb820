// The session's WebDriver: started on first use, locally through the
// extension's driver class and service or on the hub through the server
// object; its logs and links; quitting (session_end.cpp).
#include "navicor.hpp"

namespace navicor {

namespace {

py::object start_remote(const Globals& g, py::object self, py::object options) {
    py::object server = self.attr("server");
    // The server supplies one name and value pair; if either is empty, the options stay as
    // make_options built them.
    auto [name, value] = tessaly::unpack<2>(server.attr("capability")());
    if (tessaly::truth(name) && tessaly::truth(value)) options.attr("set_capability")(name, value);
    py::object address = server.attr("executor_url");
    py::object driver;
    try {
        // Both steps stand inside the try, since the text of an error from either could quote the
        // hub's address. It is scrubbed before the error goes on.
        py::object connection = g["BrowserRemoteConnection"](address);
        driver = g["webdriver"].attr("Remote")(py::arg("command_executor") = connection,
                                               py::arg("options") = options);
    } catch (py::error_already_set& e) {
        tessaly::scrub_address(e.value(), address);
        throw;
    }
    // Must come before the next step: the session_id property reads `_driver` and raises
    // BrowserError while it is empty.
    self.attr("_driver") = driver;
    try {
        server.attr("set_session_id")(self.attr("session_id"));
        driver.attr("file_detector") = server.attr("get_file_detector")();
    } catch (py::error_already_set& e) {
        // The caller gets no WebDriver to quit: end the hub session here.
        self.attr("_driver") = py::none();
        // An ordinary failure of this quit is dropped, so the caller learns of the error that came
        // first. KeyboardInterrupt and SystemExit do not derive from Exception and still pass
        // through.
        try {
            driver.attr("quit")();
        } catch (py::error_already_set& ignored) {
            if (!ignored.matches(PyExc_Exception)) throw;
        }
        // The inner handler is finished by now, so this rethrows the setup error, not the one from
        // quit.
        throw;
    }
    return driver;
}

py::object get_driver(const Globals& g, py::object self) {
    py::object held = self.attr("_driver");
    // Later calls return the running driver and build no new options. A start that failed leaves
    // the field empty, so the next call starts over.
    if (tessaly::truth(held)) return held;
    py::object options = self.attr("make_options")();
    if (tessaly::truth(self.attr("is_local_browser"))) {
        // The class and the service are asked for only here, so an extension used solely with a
        // hub can do without these two hooks.
        py::object driver_class = self.attr("web_driver_class");
        py::object service = self.attr("make_service")();
        py::object driver = driver_class(py::arg("service") = service, py::arg("options") = options);
        // Stored before the two calls below, so that if one of them throws, the started driver can
        // still be reached through `_driver`.
        self.attr("_driver") = driver;
        note_driver_process(g, self, driver);
        limit_commands(g, self, driver);
        return driver;
    }
    return start_remote(g, self, options);
}

// The hub's command timeout: the configured one, else the client's own.
py::object remote_timeout(const Globals& g) {
    py::object timeout = g["CONFIG"].attr("REMOTE_TIMEOUT");
    // Unset and 0 both fall through to the client's default.
    if (tessaly::truth(timeout)) return timeout;
    // Asked of the base class by name: BrowserRemoteConnection overrides get_timeout with this
    // very function, and calling it there would never end.
    return g["RemoteConnection"].attr("get_timeout")();
}

py::dict get_logs(py::object self) {
    py::dict logs;
    // Reads the field and not get_driver, so asking for logs starts no browser. Without a driver,
    // or with logs off, the result is an empty dict.
    py::object driver = self.attr("_driver");
    if (!tessaly::truth(driver) || !tessaly::truth(self.attr("enable_logs"))) return logs;
    for (py::handle type : py::iter(driver.attr("log_types")))
        logs[type] = driver.attr("get_log")(type);
    return logs;
}

py::object get_links(py::object self) {
    py::object server = self.attr("_server_object");
    if (tessaly::truth(server)) return server.attr("get_links")();
    return py::dict();
}

py::object session_id(const Globals& g, py::object self) {
    py::object driver = self.attr("_driver");
    // Raises instead of starting a session, so reading the property has no side effect.
    if (!tessaly::truth(driver))
        tessaly::raise_instance(g["BrowserError"], py::str("Сессия ещё не запущена!"));
    return driver.attr("session_id");
}

}  // namespace

static py::object execute_remote(const Globals& g, py::object self, py::object command,
                                 py::object params) {
    // The callback calls the base class's execute with `self` passed by hand; going through the
    // object would come back to this override without end.
    return tessaly::send_noting_timeouts(self, command, params, [&] {
        return g["RemoteConnection"].attr("execute")(self, command, params);
    });
}

// Builds the Python subclass through which start_remote talks to the hub; only the timeout and the
// sending of commands differ from the base.
py::object make_remote_connection(tessaly::ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "BrowserRemoteConnection");
    b.base(g["RemoteConnection"]);
    b.classmethod("get_timeout", [g](py::object cls) { return remote_timeout(g); });
    b.method("execute", [g](py::object self, py::object command, py::object params) {
        return execute_remote(g, self, command, params);
    });
    return b.build();
}

void add_driver(ClassBuilder& b, const Globals& g) {
    b.method("get_driver", [g](py::object self) { return get_driver(g, self); });
}

// The coroutine form of quit: the session ends when it is awaited.
static py::object quit_later(const Globals& g, py::object self) {
    // The session comes back to the callback as a borrowed handle, which takes a reference of its
    // own for as long as quit_session runs.
    return tessaly::make_awaitable(
        [g](py::handle held) { return quit_session(g, py::reinterpret_borrow<py::object>(held)); },
        self);
}

void add_driver_session(ClassBuilder& b, const Globals& g) {
    b.method("get_logs", &get_logs);
    b.method("get_links", &get_links);
    b.method("quit", [g](py::object self) { return quit_later(g, self); });
    // Runs the same quit_session as quit does, but at once and without an event loop.
    b.method("sync_quit", [g](py::object self) { return quit_session(g, self); });
}

void add_session_id(ClassBuilder& b, const Globals& g) {
    b.property("session_id", [g](py::object self) { return session_id(g, self); });
}

void add_force_quit(ClassBuilder& b, const Globals& g) {
    b.method("force_quit", [g](py::object self) { force_quit(g, self); });
}

}  // namespace navicor
