// Cleaning between tests: cookies, storages, extra windows, log-out,
// downloads and the bound test's data.
#include "location.hpp"

namespace browsers {

namespace {

// A document without storage (the blank page of a session that never
// navigated, a data: URL) refuses access with a SecurityError: there is
// nothing to clear there. Any other failure is still reported.
const char* const kClearLocal =
    "try { window.localStorage.clear(); } catch (e) { if (e.name !== 'SecurityError') throw e; }";
const char* const kClearSession =
    "try { window.sessionStorage.clear(); } catch (e) { if (e.name !== 'SecurityError') throw e; }";

void close_other_windows(const Globals& g, py::object self, py::object driver) {
    if (py::len(driver.attr("window_handles")) <= 1) return;
    py::object handle = driver.attr("current_window_handle");
    for (py::handle other : driver.attr("window_handles")) {
        if (py::reinterpret_borrow<py::object>(other).equal(handle)) continue;
        try {
            driver.attr("switch_to").attr("window")(other);
            driver.attr("close")();
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"]) && !e.matches(g["HTTPError"])) throw;
        }
    }
    py::list kept;
    kept.append(handle);
    self.attr("_handles") = kept;
    driver.attr("switch_to").attr("window")(handle);
}

py::object vacuum(const Globals& g, py::object self) {
    self.attr("del_cookies")();
    self.attr("run_js")(kClearLocal);
    self.attr("run_js")(kClearSession);
    close_other_windows(g, self, self.attr("_driver"));
    py::object obj = self.attr("_browser_obj");
    obj.attr("logout")();
    obj.attr("vacuum")();
    py::object test = self.attr("_test");
    if (tessaly::truth(test)) test.attr("clear")();
    return py::none();
}

}  // namespace

void add_cleaning_members(ClassBuilder& b, const Globals& g) {
    b.method("vacuum", [g](py::object self) { return vacuum(g, self); }, py::arg("self"));
}

}  // namespace browsers
