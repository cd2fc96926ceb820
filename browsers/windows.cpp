// Windows and tabs: the session's list of handles ordered by last use, the
// switch by index or handle, opening and closing.
#include "location.hpp"

namespace browsers {

namespace {

py::list without(py::handle handles, py::handle handle) {
    py::list kept;
    for (py::handle h : handles)
        if (!py::reinterpret_borrow<py::object>(h).equal(handle)) kept.append(h);
    return kept;
}

// An integer is a position in the list of handles (True counts as 1).
py::object by_index(const Globals& g, py::object self, py::object handle) {
    if (!PyLong_Check(handle.ptr())) return handle;
    py::object handles = self.attr("_handles");
    py::int_ n(py::len(handles));
    py::int_ low = py::int_(0) - n;
    if (tessaly::compare(handle, low, Py_LT) || tessaly::compare(handle, n - py::int_(1), Py_GT))
        tessaly::raise_instance(g["ActionError"], py::str("Неверный индекс окна ") + py::str(handle));
    return handles[handle];
}

py::object window(const Globals& g, py::object self, py::object handle) {
    handle = by_index(g, self, handle);
    py::object driver = self.attr("_driver");
    if (!tessaly::contains(driver.attr("window_handles"), handle))
        tessaly::raise_instance(g["ActionError"], py::str("Неверный идентификатор окна ") + py::str(handle));
    driver.attr("switch_to").attr("window")(handle);
    py::list handles = without(self.attr("_handles"), handle);
    handles.append(handle);
    self.attr("_handles") = handles;
    return py::none();
}

py::object new_window(const Globals& g, py::object self, py::object url, py::object tab,
                      py::object wait_timeout) {
    py::object driver = self.attr("_driver");
    py::object before = py::set(driver.attr("window_handles"));
    driver.attr("switch_to").attr("new_window")(tessaly::truth(tab) ? "tab" : "window");
    if (!equals_zero(wait_timeout))
        make_wait(g, driver, wait_seconds(g, wait_timeout))
            .attr("until")(g["new_window_is_opened"](before));
    py::object added = tessaly::steal(
        PyNumber_Subtract(py::set(driver.attr("window_handles")).ptr(), before.ptr()));
    // Without the wait the driver may not list the new window yet: nothing
    // to switch to, reported as the waited path reports it.
    if (!tessaly::truth(added)) tessaly::raise_instance(g["TimeoutException"], py::str("no new window was reported"));
    py::object handle = py::iter(added).attr("__next__")();
    self.attr("_handles").attr("append")(handle);
    self.attr("window")(handle);
    return self.attr("get_url")(url, wait_timeout);
}

py::object close_window(const Globals& g, py::object self, py::object handle) {
    handle = by_index(g, self, handle);
    py::object driver = self.attr("_driver");
    if (py::len(driver.attr("window_handles")) < 2)
        tessaly::raise_instance(g["ActionError"], py::str("Невозможно закрыть единственное окно"));
    if (!handle.is_none()) self.attr("window")(handle);
    py::object closed = driver.attr("current_window_handle");
    driver.attr("close")();
    // The session goes on where a click that closed its window goes on,
    // also when the only windows left are ones the page opened unseen.
    leave_windows_the_page_closed(g, self, py::make_tuple(closed));
    return py::none();
}

// The listed handles of windows that are still open (`open`, as the driver
// reports them) and not among `closed`; the session in the last of them.
void keep_open_windows(py::object self, py::handle closed, py::handle open) {
    py::list kept;
    for (py::handle h : self.attr("_handles"))
        if (!tessaly::contains(closed, h) && tessaly::contains(open, h)) kept.append(h);
    self.attr("_handles") = kept;
    self.attr("window")(-1);
}

}  // namespace

const char* const kWindowClosed = "Окно закрыто";

namespace {

// A window the page closed from another one (a click there) has gone from
// the driver's list too: the session never goes back to it.
void leave_page_closed(const Globals& g, py::object self, py::handle closed, py::list open) {
    // Nothing is left to go on in: the same refusal as CLOSE of the last
    // window, not an index error of the empty list.
    if (py::len(open) == 0)
        tessaly::raise_instance(g["ActionError"], py::str("Нельзя закрыть последнее окно или вкладку"));
    bool listed = false;
    for (py::handle h : self.attr("_handles"))
        listed = listed || (!tessaly::contains(closed, h) && tessaly::contains(open, h));
    // Only windows the session never met are left: it goes on in one of them.
    if (!listed) self.attr("_handles").attr("append")(open[py::int_(-1)]);
    keep_open_windows(self, closed, open);
}

}  // namespace

void leave_windows_the_page_closed(const Globals& g, py::object self, py::handle closed) {
    leave_page_closed(g, self, closed, py::list(self.attr("_driver").attr("window_handles")));
}

bool leave_current_window_if_closed(const Globals& g, py::object self) {
    py::object handles = self.attr("_handles");
    if (py::len(handles) == 0) return false;
    py::object current = handles[py::int_(-1)];
    py::list open(self.attr("_driver").attr("window_handles"));
    if (tessaly::contains(open, current)) return false;
    leave_page_closed(g, self, py::make_tuple(current), open);
    return true;
}

void add_windows_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "new_window",
        [g](py::object self, py::object url, py::object tab, py::object wait_timeout) {
            return new_window(g, self, url, tab, wait_timeout);
        },
        py::arg("self"), py::arg("url"), py::arg("tab") = false, py::arg("wait_timeout") = py::none());
    b.method(
        "window", [g](py::object self, py::object handle) { return window(g, self, handle); },
        py::arg("self"), py::arg("handle"));
    b.method(
        "close_window",
        [g](py::object self, py::object handle) { return close_window(g, self, handle); },
        py::arg("self"), py::arg("handle") = py::none());
}

}  // namespace browsers
