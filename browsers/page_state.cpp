// What the current window shows: its address, title and source. A window
// that is gone or a lost connection gives the empty text; any other WebDriver
// error is fatal for the test.
#include "browsers.hpp"

namespace browsers {

py::object shown_url(py::object url) {
    if (url.is_none()) return py::str("");
    // A log-in leaves the user and password in the address; they go first.
    url = strip_user_info(url);
    if (url.equal(py::str("about:blank")) || url.equal(py::str("data:,"))) return py::str("");
    // The slash that ends a path goes; one inside a query or a fragment is
    // part of what the page was given.
    if (tessaly::truth(url) && tessaly::truth(url.attr("endswith")("/")) &&
        !tessaly::contains(url, py::str("?")) && !tessaly::contains(url, py::str("#")))
        return url[py::slice(0, -1, 1)];
    if (tessaly::truth(url)) return url;
    return py::str("");
}

namespace {

const char* const kNoUrl = tessaly::kNoPageUrl;

}  // namespace

void raise_dialog_open(const Globals& g, py::error_already_set& e) {
    tessaly::raise_dialog_refusal(g["FatalError"], e);
}

void no_dialog_ridden_out(const Globals& g, py::error_already_set& e) {
    if (e.matches(g["UnexpectedAlertPresentException"])) raise_dialog_open(g, e);
}

namespace {

// The empty text, or FatalError with the message, for a failed read.
py::object read_failed(const Globals& g, py::error_already_set& e, const char* message) {
    if (e.matches(g["NoSuchWindowException"]) || e.matches(g["HTTPError"])) return py::str("");
    if (!e.matches(g["WebDriverException"])) throw e;
    raise_args_from(g["FatalError"], py::make_tuple(py::str(message), tessaly::format_exc(e)), e);
}

const char* const kNoTitle = "Невозможно получить заголовок страницы!";

py::object read_page(const Globals& g, py::object self, const char* what, const char* message) {
    try {
        return self.attr("_driver").attr(what);
    } catch (py::error_already_set& e) {
        return read_failed(g, e, message);
    }
}

py::object page_url(const Globals& g, py::object self) {
    return shown_url(read_page(g, self, "current_url", kNoUrl));
}

// The top document's address and title in one script, as the two WebDriver
// reads give them from the top document whatever frame the session is in.
// null where the script cannot stand in for them: a top document of another
// origin, a named element in place of a text.
const char* const kUrlTitle =
    "var d;"
    "try { d = window.top.document; } catch (e) { return null; }"
    "var u = d.URL, t = d.title;"
    "return typeof u == 'string' && typeof t == 'string' ? [u, t] : null;";

// The browser's error page has an address of its own in its document, where
// the driver's read gives the address that failed to load.
bool error_page(py::handle url) {
    for (const char* prefix : {"chrome-error:", "about:neterror"})
        if (tessaly::truth(py::reinterpret_borrow<py::object>(url).attr("startswith")(py::str(prefix))))
            return true;
    return false;
}

// (url, title) with one round trip where the script can read them, else
// with the two reads. The script meets an open dialog as the address read
// would (it comes first): that error is the address read's; any other
// failure of the script is left to the two reads, which tell it as before.
// A window that its page closed after the last action (a click's timer) is
// met by the address read, before the next action (the script meets it as
// null while it closes, then as gone): the session goes on where CLOSE would
// have left it, and `_closed_window_row` holds the row that says so until
// the next read.
py::object url_and_title(const Globals& g, py::object self) {
    self.attr("_closed_window_row") = py::none();
    py::object read;
    try {
        read = self.attr("_driver").attr("execute_script")(py::str(kUrlTitle));
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"])) return read_failed(g, e, kNoUrl);
        read = py::none();
    }
    if (PyList_Check(read.ptr()) && PyList_GET_SIZE(read.ptr()) == 2) {
        py::object url = read[py::int_(0)];
        if (PyUnicode_Check(url.ptr()) && !error_page(url))
            return py::make_tuple(shown_url(url), read[py::int_(1)]);
    }
    py::object url;
    try {
        url = shown_url(self.attr("_driver").attr("current_url"));
    } catch (py::error_already_set& e) {
        if (!e.matches(g["NoSuchWindowException"]) || !leave_current_window_if_closed(g, self))
            return py::make_tuple(read_failed(g, e, kNoUrl), read_page(g, self, "title", kNoTitle));
        py::object both = url_and_title(g, self);
        self.attr("_closed_window_row") = py::str(kWindowClosed);
        return both;
    }
    return py::make_tuple(url, read_page(g, self, "title", kNoTitle));
}

}  // namespace

void add_page_members(ClassBuilder& b, const Globals& g) {
    b.property("url", [g](py::object self) { return page_url(g, self); });
    b.property("title", [g](py::object self) { return read_page(g, self, "title", kNoTitle); });
    b.method("url_and_title", [g](py::object self) { return url_and_title(g, self); });
    b.property("html", [g](py::object self) {
        return read_page(g, self, "page_source", "Невозможно получить код страницы!");
    });
}

}  // namespace browsers
