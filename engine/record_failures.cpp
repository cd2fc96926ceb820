// Failures of commands and expressions turned into flags and diagnostics,
// and the end of every record: the action's position, the frozen debug
// pairs, the test's status, the logs of a test's end.
#include "engine.hpp"

namespace engine {

namespace {

// The action's own debug pairs. Only an action object that offers
// debug_data() is asked: a refused object, or a getter class that could not
// be made, has none, and the record of its failure must still be made.
void add_action_debug(Record& r) {
    if (PyType_Check(r.obj.ptr())) return;
    PyObject* method = PyObject_GetAttrString(r.obj.ptr(), "debug_data");
    if (!method) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        return;
    }
    py::object debug = py::reinterpret_steal<py::object>(method);
    if (!PyCallable_Check(debug.ptr())) return;
    for (py::handle pair : debug()) r.debug_data.append(pair);
}

void add_traceback(Record& r, py::error_already_set& e) {
    r.debug_data.append(py::make_tuple(py::str("traceback"), tessaly::format_exc(e)));
    note_failure(r, e.value());
}

void add_page_diagnostics(Record& r) {
    r.page_source = r.browser.attr("html");
    // A session whose page closed its last window has no cookies to show;
    // its failure is still told.
    auto gone = caught([&] { r.cookies = r.browser.attr("get_cookies")(); });
    if (gone && !gone->matches(r.g["NoSuchWindowException"])) throw std::move(*gone);
    r.screenshots.append(take_screenshot(r));
}

// Whether the worker that builds this record has been told to stop.
bool worker_stopped(const Record& r) { return worker_told_to_stop(r.g); }

void map_failed(Record& r, py::error_already_set& e) {
    const Globals& g = r.g;
    // A failed check on a page that itself answers with an error status is
    // the page's fault: fatal, and the status text comes first.
    auto page = caught([&] { r.browser.attr("test_status_code")(); });
    if (page) {
        if (!page->matches(g["Status500"]) && !page->matches(g["Status400"]))
            throw std::move(*page);
        r.is_fatal = true;
        r.message.append(page->value().attr("message"));
    } else {
        r.is_fail = true;
        r.is_fatal = r.is_fatal || r.fatality;
    }
    r.message.append(error_text(e.value()));
    add_action_debug(r);
    add_traceback(r, e);
    add_page_diagnostics(r);
}

void map_error(Record& r, py::error_already_set& e, bool page_diagnostics) {
    r.is_error = true;
    r.is_fatal = true;
    add_action_debug(r);
    add_traceback(r, e);
    r.message.append(error_text(e.value()));
    if (page_diagnostics) add_page_diagnostics(r);
}

void freeze_debug(Record& r) {
    py::list frozen;
    for (py::handle item : r.debug_data) {
        auto [label, value] = tessaly::unpack<2>(item);
        frozen.append(py::make_tuple(py::str(label), py::str(value).attr("strip")()));
    }
    r.debug_frozen = py::tuple(frozen);
}

void move_test_status(Record& r) {
    py::object statuses = r.g["TEST_STATUS"];
    const char* member = nullptr;
    if (r.stop_test) member = "STOPPED";
    else if (r.skip_test) member = "SKIPPED";
    else if (r.is_error) member = "ERROR";
    else if (r.is_timeout) member = "TIMEOUT";
    else if (r.is_fatal) member = "FATAL";
    else if (r.is_fail) member = "FAILED";
    else if (truth(warning_text(r.g, r.warning_data))) member = "WARNING";
    else if (r.attempt > py::int_(0)) member = "RETRO";
    else member = "PASSED";
    r.test.attr("set_status")(statuses.attr(member));
}

}  // namespace

void note_failure(Record& r, py::handle error) {
    py::object driver = tessaly::driver_error_in(error);
    if (!driver.is_none()) {
        py::str details = tessaly::driver_details(driver);
        if (truth(details)) r.debug_data.append(py::make_tuple(py::str("Драйвер"), details));
    }
    if (!truth(r.current_url)) r.page_dialog = tessaly::open_dialog(error);
}

py::object take_screenshot(Record& r) {
    // No session, no picture: the record says so with empty image data.
    if (!truth(r.browser)) return py::bytes("");
    return r.browser.attr("screenshot")();
}

void map_action_failure(Record& r, py::error_already_set& e) {
    const Globals& g = r.g;
    if (e.matches(g["NothingError"])) {
        r.is_skip = true;
        r.value = py::str(e.value());
    } else if (e.matches(g["TimeoutException"])) {
        r.is_timeout = true;
        add_action_debug(r);
        add_traceback(r, e);
        r.message.append(error_text(e.value()));
        add_page_diagnostics(r);
    } else if (e.matches(g["FatalError"])) {
        r.is_fatal = true;
        r.message.append(error_text(e.value()));
        add_action_debug(r);
        add_traceback(r, e);
        add_page_diagnostics(r);
    } else if (e.matches(g["Failed"])) {
        map_failed(r, e);
    } else if (e.matches(g["HTTPError"])) {
        // The driver or hub is gone: an error of the action, not a pass. Only
        // a stopped worker's session is expected to vanish under it. The page
        // cannot be read any more.
        if (!worker_stopped(r)) map_error(r, e, false);
    } else {
        map_error(r, e, true);
    }
}

void copy_action_position(Record& r) {
    static const FieldRead position[] = {{"_arg", &Record::obj_arg, FieldRead::if_present},
                                         {"_args", &Record::obj_args, FieldRead::if_present},
                                         {"filename", &Record::filename, FieldRead::if_present},
                                         {"lineno", &Record::lineno, FieldRead::if_present}};
    read_fields(r, r.obj, position);
}

void finish_record(Record& r) {
    freeze_debug(r);
    move_test_status(r);
    if (truth(r.browser) &&
        (r.report_attr.equal(py::str("stop_test")) || r.stop_test))
        r.log_dict = r.browser.attr("get_logs")();
    r.test_status = r.test.attr("status");
}

}  // namespace engine
