// Loading a page against the base address, timing the load, and the status
// check that turns an error page into Status400 or Status500 (a page that
// could not be loaded into FatalError).
#include "browsers.hpp"

namespace browsers {

namespace {

// A page that could not be loaded at all (no answer, a refused connection, an
// unknown host) is the browser's own error page, which the status check
// cannot tell from a good one: its document has the browser's error address.
void refuse_error_page(const Globals& g, py::handle driver, py::handle url) {
    py::object shown = driver.attr("execute_script")(py::str("return document.URL;"));
    if (!PyUnicode_Check(shown.ptr())) return;
    for (const char* prefix : {"chrome-error:", "about:neterror"}) {
        if (tessaly::truth(shown.attr("startswith")(py::str(prefix))))
            tessaly::raise_instance(g["FatalError"], py::str("Страница не загружена: ") +
                                                         py::str(strip_user_info(url)));
    }
}

py::object get_url(const Globals& g, py::object self, py::object url, py::object timeout) {
    py::object config = g["CONFIG"];
    py::object base = config.attr("BASE_URL");
    if (!tessaly::truth(url) && !tessaly::truth(base))
        raise_args(g["FatalError"], py::make_tuple(py::str("Не определён URL "), url));
    // No address means the base address itself.
    if (url.is_none()) url = py::str("");
    try {
        url = g["normalize_url"](url, base);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        raise_args_from(g["FatalError"], py::make_tuple(py::str(e.value())), e);
    }
    py::object driver = self.attr("_driver");
    driver.attr("set_page_load_timeout")(abs_or_default(timeout, config.attr("PAGE_LOAD_TIMEOUT")));
    py::object clock = g["time"].attr("time");
    py::object t1 = clock();
    driver.attr("get")(url);
    py::object duration = clock() - t1;
    refuse_error_page(g, driver, url);
    self.attr("test_status_code")();
    // The address as recorded and shown: never with a user's password in it.
    return py::make_tuple(strip_user_info(url), duration);
}

py::object test_status_code(const Globals& g, py::object self) {
    py::object status = self.attr("run_js")(py::str(kStatusScript, kStatusScriptLength));
    if (!PyLong_Check(status.ptr())) return py::none();
    py::int_ code = py::reinterpret_borrow<py::int_>(status);
    py::str digits = py::str(code);
    if (code >= py::int_(500))
        tessaly::raise_instance(g["Status500"], py::str("Ошибка сервера. Код - ") + digits);
    if (code >= py::int_(400))
        tessaly::raise_instance(g["Status400"], py::str("Страница не найдена. Код - ") + digits);
    return py::none();
}

}  // namespace

void add_navigation_members(ClassBuilder& b, const Globals& g) {
    b.method("get_url",
             [g](py::object self, py::object url, py::object timeout) {
                 return get_url(g, self, url, timeout);
             },
             py::arg("self"), py::arg("url"), py::arg("timeout") = py::none());
}

void add_status_members(ClassBuilder& b, const Globals& g) {
    b.method("test_status_code", [g](py::object self) { return test_status_code(g, self); });
}

}  // namespace browsers
