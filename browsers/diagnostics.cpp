// What the reports attach: the browser's logs and PNG images of the window
// or of one element.
#include "location.hpp"

namespace browsers {

namespace {

// A log entry whose message names the page's address with the log-in's
// user and password in it: a copy with them taken out, as the address is
// shown everywhere else.
py::object without_secrets(py::handle entry) {
    if (!PyDict_Check(entry.ptr())) return py::reinterpret_borrow<py::object>(entry);
    py::dict copy = py::reinterpret_steal<py::dict>(PyDict_Copy(entry.ptr()));
    if (!copy) throw py::error_already_set();
    for (auto item : tessaly::dict_items(copy))
        copy[item.first] = strip_user_info_in_text(item.second);
    return copy;
}

py::object entries_without_secrets(py::handle entries) {
    if (!PyList_Check(entries.ptr())) return py::reinterpret_borrow<py::object>(entries);
    py::list kept;
    for (py::handle entry : entries) kept.append(without_secrets(entry));
    return kept;
}

py::dict get_logs(py::object self) {
    py::object logs = self.attr("_browser_obj").attr("get_logs")();
    py::list two_empty;
    two_empty.append(py::list());
    two_empty.append(py::list());
    py::dict kept;
    for (py::handle item : logs.attr("items")()) {
        py::object entries = item[py::int_(1)];
        if (!tessaly::truth(entries) || entries.equal(two_empty)) continue;
        kept[item[py::int_(0)]] = entries_without_secrets(entries);
    }
    return kept;
}

// The element's image; a selector whose element goes stale between the
// search and the capture is searched again (a shadow pointer from its
// root), as long as the call's wait lasts.
py::object element_image(const Globals& g, py::object self, py::object selector,
                         py::object wait_timeout) {
    tessaly::Poll poll(g["time"].attr("monotonic"),
                       abs_or_default(wait_timeout, g["CONFIG"].attr("WAIT_TIMEOUT")));
    bool again = found_again(g, selector);
    while (true) {
        try {
            py::object element = self.attr("get_element")(selector, py::arg("wait_timeout") = wait_timeout);
            return element.attr("screenshot_as_png");
        } catch (py::error_already_set& e) {
            if (!again || !e.matches(g["StaleElementReferenceException"]) || poll.expired()) throw;
        }
        find_again(g, self, selector, wait_timeout);
    }
}

py::object screenshot(const Globals& g, py::object self, py::object selector,
                      py::object wait_timeout) {
    try {
        if (tessaly::truth(selector)) return element_image(g, self, selector, wait_timeout);
        return self.attr("_driver").attr("get_screenshot_as_png")();
    } catch (py::error_already_set& e) {
        if (!e.matches(g["WebDriverException"]) && !e.matches(g["HTTPError"])) throw;
        // A selector that matches nothing is a mistake of the test, not a
        // picture that could not be taken.
        if (tessaly::truth(selector) && e.matches(g["TimeoutException"])) throw;
        return py::bytes("");
    }
}

}  // namespace

void add_log_members(ClassBuilder& b, const Globals& g) { b.method("get_logs", &get_logs); }

void add_screenshot_members(ClassBuilder& b, const Globals& g) {
    b.method("screenshot",
             [g](py::object self, py::object selector, py::object wait_timeout) {
                 return screenshot(g, self, selector, wait_timeout);
             },
             py::arg("self"), py::arg("selector") = "", py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
