// Every command of a local session has a time limit (CONFIG.COMMAND_TIMEOUT):
// a page that blocks the browser's script engine keeps chromedriver from
// answering at all, whatever the script and page-load timeouts say. Past the
// limit the session is ended by force (its driver and browser killed) and
// the command fails; the quit has a shorter limit of its own, so that a stop
// is never held up for long by a browser that no longer answers.
#include <algorithm>

#include "navicor.hpp"

namespace navicor {

namespace {

constexpr double kQuitLimit = 10.0;

py::object limited_pool(const Globals& g, double seconds) {
    py::object urllib3 = g["urllib3"];
    py::object timeout = urllib3.attr("Timeout")(py::arg("connect") = seconds,
                                                 py::arg("read") = seconds);
    // An answer that does not come is not asked for again.
    py::object retries = urllib3.attr("Retry")(py::arg("total") = 3, py::arg("read") = false);
    return urllib3.attr("PoolManager")(py::arg("timeout") = timeout, py::arg("retries") = retries);
}

py::object execute_limited(const Globals& g, py::object self, py::object command,
                           py::object params) {
    py::dict d = self.attr("__dict__");
    py::object inner = d["_inner"];
    bool quit = command.equal(py::str("quit"));
    py::object timeout_error = g["urllib3"].attr("exceptions").attr("TimeoutError");
    // A session ended by the limit answers nothing more: every later command
    // (the quit aside, which a hub still needs) fails at once with the
    // reason, not with the refused connection of a driver that is gone.
    if (!quit && d.contains("_ended")) tessaly::raise_instance(timeout_error, d["_ended"]);
    inner.attr("_conn") = d[quit ? "_quit_pool" : "_pool"];
    try {
        return inner.attr("execute")(command, params);
    } catch (py::error_already_set& e) {
        if (!e.matches(g["urllib3"].attr("exceptions").attr("ReadTimeoutError"))) throw;
        py::object limit = quit ? py::object(py::float_(kQuitLimit)) : d["_limit"];
        py::object reason =
            format("Команда WebDriver %s не выполнена за %s с: сессия браузера завершена",
                   py::make_tuple(command, limit));
        if (!quit) d["_ended"] = reason;
        py::object owner = d["_owner"]();
        if (!owner.is_none()) {
            try {
                owner.attr("force_quit")();
            } catch (py::error_already_set& ignored) {
                if (!ignored.matches(PyExc_Exception)) throw;
            }
        }
        tessaly::raise_in_context(e.value(), timeout_error(reason));
    }
}

py::object forward_attribute(py::object self, py::object name) {
    py::dict d = self.attr("__dict__");
    if (!d.contains("_inner")) {
        PyErr_SetObject(PyExc_AttributeError, name.ptr());
        throw py::error_already_set();
    }
    return py::getattr(d["_inner"], name);
}

py::object execute_noting_timeouts(const Globals& g, py::object self, py::object command,
                                  py::object params) {
    return tessaly::send_noting_timeouts(
        self, command, params, [&] { return execute_limited(g, self, command, params); });
}

}  // namespace

py::object make_limited_connection(tessaly::ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "LimitedConnection");
    b.doc("The command connection of a local session: each command is bounded in time.");
    b.method("execute", [g](py::object self, py::object command, py::object params) {
        return execute_noting_timeouts(g, self, command, params);
    });
    b.method("__getattr__", &forward_attribute);
    return b.build();
}

void limit_commands(const Globals& g, py::object self, py::object driver) {
    py::object inner = tessaly::attr_or(driver, "command_executor", py::none());
    // Only selenium's HTTP connection is known to take the limit.
    if (!tessaly::is_instance(inner, g["RemoteConnection"])) return;
    double limit = py::float_(g["CONFIG"].attr("COMMAND_TIMEOUT")).cast<double>();
    py::object limited = g["LimitedConnection"]();
    py::dict d = limited.attr("__dict__");
    d["_inner"] = inner;
    d["_owner"] = g["weakref"].attr("ref")(self);
    d["_limit"] = py::float_(limit);
    d["_pool"] = limited_pool(g, limit);
    d["_quit_pool"] = limited_pool(g, std::min(limit, kQuitLimit));
    // Each request goes through the pool put in place for it.
    inner.attr("keep_alive") = py::bool_(true);
    inner.attr("_conn") = d["_pool"];
    driver.attr("command_executor") = limited;
}

}  // namespace navicor
