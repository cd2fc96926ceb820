// Page scripts: run synchronously or asynchronously under a time-out of
// their own, which is set back to the configured one after every call.
#include <memory>

#include "browsers.hpp"

namespace browsers {

namespace {

py::object run_js(const Globals& g, py::object self, py::object js, py::args args, py::object sync,
                  py::object ignored, py::object timeout) {
    py::object config = g["CONFIG"];
    py::object result = py::none();
    // The error that leaves after the time-out is restored, if any.
    std::unique_ptr<py::error_already_set> pending;
    bool failed = false;
    try {
        py::object driver = self.attr("_driver");
        set_script_timeout(driver, abs_or_default(timeout, config.attr("SCRIPT_TIMEOUT")));
        py::object run = driver.attr(tessaly::truth(sync) ? "execute_script" : "execute_async_script");
        result = run(js, *args);
    } catch (py::error_already_set& e) {
        failed = true;
        if (matches(e, ignored)) {
            result = py::none();
        } else if (e.matches(PyExc_Exception)) {
            try {
                // A dialog the page opened is no fault of the script: it is
                // told as the page read that meets one tells it.
                no_dialog_ridden_out(g, e);
                raise_args_from(g["Failed"],
                                py::make_tuple(py::str("Ошибка выполнения!"), tessaly::format_exc(e)), e);
            } catch (py::error_already_set& failed) {
                pending = std::make_unique<py::error_already_set>(std::move(failed));
            }
        } else {
            pending = std::make_unique<py::error_already_set>(std::move(e));
        }
    }
    // A failure here replaces the result or the error in flight; after a
    // failed script the time-out is set back whatever was set before.
    set_script_timeout(self.attr("_driver"), config.attr("SCRIPT_TIMEOUT"), failed);
    if (pending) throw std::move(*pending);
    return result;
}

}  // namespace

void add_script_members(ClassBuilder& b, const Globals& g) {
    b.method("run_js",
             [g](py::object self, py::object js, py::args args, py::object sync,
                 py::object ignored, py::object timeout) {
                 return run_js(g, self, js, args, sync, ignored, timeout);
             },
             py::arg("self"), py::arg("js"), py::arg("sync") = true,
             py::arg("ignor_except") = py::tuple(), py::arg("timeout") = py::none());
}

}  // namespace browsers
