// What the current window shows: its address, title and source. A window
// that is gone or a lost connection gives the empty text; any other WebDriver
// error is fatal for the test.
#include "browsers.hpp"

namespace browsers {

namespace {

py::object read_page(const Globals& g, py::object self, const char* what, const char* message) {
    try {
        return self.attr("_driver").attr(what);
    } catch (py::error_already_set& e) {
        if (e.matches(g["NoSuchWindowException"]) || e.matches(g["HTTPError"])) return py::str("");
        if (!e.matches(g["WebDriverException"])) throw;
        raise_args_from(g["FatalError"], py::make_tuple(py::str(message), tessaly::format_exc(e)), e);
    }
}

py::object page_url(const Globals& g, py::object self) {
    py::object url = read_page(g, self, "current_url", "Невозможно получить URL страницы!");
    if (url.is_none()) return py::str("");
    // A log-in leaves the user and password in the address; they go first.
    url = strip_user_info(url);
    if (url.equal(py::str("about:blank")) || url.equal(py::str("data:,"))) return py::str("");
    if (tessaly::truth(url) && tessaly::truth(url.attr("endswith")("/")))
        return url[py::slice(0, -1, 1)];
    if (tessaly::truth(url)) return url;
    return py::str("");
}

}  // namespace

void add_page_members(ClassBuilder& b, const Globals& g) {
    b.property("url", [g](py::object self) { return page_url(g, self); });
    b.property("title", [g](py::object self) {
        return read_page(g, self, "title", "Невозможно получить заголовок страницы!");
    });
    b.property("html", [g](py::object self) {
        return read_page(g, self, "page_source", "Невозможно получить код страницы!");
    });
}

}  // namespace browsers
