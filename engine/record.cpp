// ReportData: the record of one action, or of one start or end of a test or
// step. Its constructor takes a snapshot of the test, step, script and
// session, runs the action and records the outcome; afterwards the record
// never changes.
#include "engine.hpp"

namespace engine {

void Record::measure() { time = tessaly::wall_time() - timestamp; }

namespace {

py::dict scope_snapshot(py::handle scope) {
    py::dict out;
    for (py::handle name : scope.attr("keys")()) out[name] = scope[name];
    return out;
}

// The identity of the test, step, script and session, read before the
// action runs.
void init_fields(Record& r) {
    py::str empty("");
    r.name = empty;
    r.value = empty;
    r.lineno = empty;
    r.filename = empty;
    r.current_url = empty;
    r.page_source = empty;
    r.page_name = empty;
    r.description = empty;
    r.obj_arg = py::list();
    r.obj_args = py::dict();
    r.log_dict = py::dict();
    r.cookies = py::dict();
    r.is_parent = py::bool_(false);

    py::handle test = r.test;
    r.test_scope = scope_snapshot(test.attr("scope"));
    r.test_title = test.attr("title");
    r.test_args = test.attr("get_args")();
    r.test_id = test.attr("uuid");
    r.test_parameters = test.attr("parameters");
    r.test_retries = test.attr("retries");
    r.parent_uuid = test.attr("parent_uuid");
    r.timestamp = tessaly::wall_time();

    if (truthy(r.step)) {
        r.step_time = py::float_(r.timestamp) - r.step.attr("start_time");
        r.step_uuid = r.step.attr("uuid");
        r.step_title = py::str(r.step);
        r.step_args = r.step.attr("get_args")();
        r.step_parent_id = r.step.attr("parent_uuid");
    } else {
        r.step_time = py::float_(0.0);
        r.step_uuid = empty;
        r.step_title = empty;
        r.step_args = py::dict();
        r.step_parent_id = empty;
    }
    if (truthy(r.script)) {
        r.script_id = r.script.attr("Id");
        r.script_args = r.script.attr("get_args")();
    } else {
        r.script_id = empty;
        r.script_args = py::dict();
    }
    if (truthy(r.browser)) {
        r.browser_name = r.browser.attr("browser_name");
        r.browser_version = r.browser.attr("browser_version");
        r.links_dict = r.browser.attr("get_links")();
    } else {
        r.browser_name = empty;
        r.browser_version = empty;
        r.links_dict = py::dict();
    }
    r.threading_id = r.g["threading"].attr("current_thread")().attr("name");
    r.timeout = py::float_(0.0);
}

// Taken before the kind of the action is looked at: the step's, else the
// script's, else the test's.
bool action_fatality(const Record& r) {
    if (truthy(r.step)) return truthy(r.step.attr("fatality"));
    if (truthy(r.script)) return truthy(r.script.attr("fatality"));
    return truthy(r.test.attr("fatality"));
}

void flush(const Record& r, py::handle self) {
    py::dict d = self.attr("__dict__");
    auto flag = [](bool v) { return py::bool_(v); };
    d["_name"] = r.name;
    d["_value"] = r.value;
    d["_lineno"] = r.lineno;
    d["_filename"] = r.filename;
    d["_current_url"] = r.current_url;
    d["_page_source"] = r.page_source;
    d["_page_name"] = r.page_name;
    d["_description"] = r.description;
    d["_message"] = r.message;
    d["_debug_data"] = r.debug_frozen;
    d["_warning_data"] = r.warning_data;
    d["_obj_arg"] = r.obj_arg;
    d["_screenshots"] = r.screenshots;
    d["_obj_args"] = r.obj_args;
    d["_log_dict"] = r.log_dict;
    d["_cookies"] = r.cookies;
    d["_is_fail"] = flag(r.is_fail);
    d["_is_fatal"] = flag(r.is_fatal);
    d["_is_error"] = flag(r.is_error);
    d["_is_timeout"] = flag(r.is_timeout);
    d["_is_skip"] = flag(r.is_skip);
    d["_is_parent"] = r.is_parent;
    d["_stop_test"] = flag(r.stop_test);
    d["_skip_test"] = flag(r.skip_test);
    d["_skip_report"] = flag(r.skip_report);
    d["_test_scope"] = r.test_scope;
    d["_test_title"] = r.test_title;
    d["_test_args"] = r.test_args;
    d["_test_id"] = r.test_id;
    d["_test_parameters"] = r.test_parameters;
    d["_test_retries"] = r.test_retries;
    d["_parent_uuid"] = r.parent_uuid;
    d["_timestamp"] = py::float_(r.timestamp);
    d["_step_time"] = r.step_time;
    d["_step_uuid"] = r.step_uuid;
    d["_step_title"] = r.step_title;
    d["_step_args"] = r.step_args;
    d["_step_parent_id"] = r.step_parent_id;
    d["_script_id"] = r.script_id;
    d["_script_args"] = r.script_args;
    d["_browser_name"] = r.browser_name;
    d["_browser_version"] = r.browser_version;
    d["_links_dict"] = r.links_dict;
    d["_attempt"] = r.attempt;
    d["_repeated"] = r.repeated;
    d["_threading_id"] = r.threading_id;
    d["_time"] = py::float_(r.time);
    d["_timeout"] = r.timeout;
    d["_test_status"] = r.test_status;
}

void construct(const Globals& g, py::object self, py::object obj, py::object browser,
               py::object test, py::object step, py::object script, py::object attempt,
               py::object repeated, py::object report_attr) {
    Record r(g);
    r.obj = std::move(obj);
    r.browser = std::move(browser);
    r.test = std::move(test);
    r.step = std::move(step);
    r.script = std::move(script);
    r.attempt = std::move(attempt);
    r.repeated = std::move(repeated);
    r.report_attr = std::move(report_attr);

    init_fields(r);
    r.fatality = action_fatality(r);
    if (!run_direct_kinds(r)) {
        run_getter_class(r);
        if (!run_model_object(r)) run_action(r);
        copy_action_position(r);
    }
    finish_record(r);
    flush(r, self);
}

py::object record_repr(const Globals& g, py::object self) {
    py::object name = self.attr("action_name");
    if (!truthy(name)) return py::str("ReportData");
    return format("ReportData(%s)", py::make_tuple(name));
}

py::object record_item(py::object self, py::object item) {
    // Item access is attribute access: an unknown name is the interpreter's
    // attribute error, a name that is no text its type error.
    PyObject* value = PyObject_GetAttr(self.ptr(), item.ptr());
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

const char* const KEYS[] = {
    "is_parent",  "parent_uuid",      "attempt",       "repeated",        "action_name",
    "status",     "value",            "debug",         "thread_id",       "timestamp",
    "time",       "url",              "browser_name",  "browser_version", "step_title",
    "step_uuid",  "step_args",        "step_parent_uuid", "script",       "script_args",
    "test_name",  "logs",             "test_title",    "test_id",         "test_args",
    "test_status", "test_parameters", "test_retries",  "file_line",       "arguments",
    "message",    "warning",          "screenshot",    "page_name",       "page_source"};

py::tuple record_keys() {
    py::list keys;
    for (const char* key : KEYS) keys.append(py::str(key));
    return py::tuple(keys);
}

}  // namespace

void bind_report_data(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "ReportData");
    b.doc("The record of one action of a test, or of one start or end of a test or step.");
    b.init(
        [g](py::object self, py::object obj, py::object browser, py::object test,
            py::object step, py::object script, py::object attempt, py::object repeated,
            py::object report_attr) {
            construct(g, std::move(self), std::move(obj), std::move(browser), std::move(test),
                      std::move(step), std::move(script), std::move(attempt),
                      std::move(repeated), std::move(report_attr));
        },
        py::arg("self"), py::arg("obj"), py::arg("browser"), py::arg("test"), py::arg("step"),
        py::arg("script"), py::arg("attempt") = 0, py::arg("repeated") = 0,
        py::arg("report_attr") = "");
    add_record_properties(b, g);
    py::tuple keys = record_keys();  // one tuple, handed out on every call
    b.method("keys", [keys](py::object self) { return keys; });
    b.method("__getitem__", &record_item);
    b.method("__repr__", [g](py::object self) { return record_repr(g, self); });
    init.bind("ReportData", b.build());
}

}  // namespace engine
