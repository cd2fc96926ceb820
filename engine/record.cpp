// ReportData: the record of one action, or of one start or end of a test or
// step. Its constructor takes a snapshot of the test, step, script and
// session, runs the action and records the outcome; afterwards the record
// never changes.
#include <variant>

#include "engine.hpp"

namespace engine {

// The start is the timestamp that init_fields sets, so a call before init_fields would subtract a
// value that does not belong to this record.
void Record::measure() { time = tessaly::wall_time() - timestamp; }

// Walks a table in order and fills one member per row. A row marked call stores what the named
// method returns, a row marked if_present tolerates a missing attribute, and an unmarked row must
// succeed. An error part way through leaves the earlier members already filled.
void read_fields(Record& r, py::handle source, std::span<const FieldRead> fields) {
    for (const FieldRead& f : fields) {
        if (f.how == FieldRead::call) {
            r.*f.field = source.attr(f.name)();
            continue;
        }
        PyObject* value = PyObject_GetAttrString(source.ptr(), f.name);
        if (!value) {
            // Only an AttributeError on an if_present row is forgiven. Another error from the same
            // row, such as one raised inside a property, still ends the construction.
            if (f.how != FieldRead::if_present || !PyErr_ExceptionMatches(PyExc_AttributeError))
                throw py::error_already_set();
            // The pending Python error has to be cleared before the next Python call. The member
            // keeps what it held, which for a closed session is the empty string set by
            // empty_fields.
            PyErr_Clear();
            continue;
        }
        // PyObject_GetAttrString returns a new reference, so it is taken over without another
        // increment; borrowing it here would leak the value.
        r.*f.field = py::reinterpret_steal<py::object>(value);
    }
}

// Gives absent sources the same shape as present ones: rows marked call get a dictionary of their
// own, the others an empty string. BROWSER_FIELDS thus yields two empty strings and one empty
// dictionary.
void empty_fields(Record& r, std::span<const FieldRead> fields) {
    for (const FieldRead& f : fields)
        r.*f.field = f.how == FieldRead::call ? py::object(py::dict()) : py::object(py::str(""));
}

namespace {

// The copy is shallow: a name rebound in the scope afterwards does not change the record, but a
// mutable value changed in place shows in both.
py::dict scope_snapshot(py::handle scope) {
    py::dict out;
    for (py::handle name : scope.attr("keys")()) out[name] = scope[name];
    return out;
}

// What the record reads of the test, step, script and session, in order.
const FieldRead TEST_FIELDS[] = {{"title", &Record::test_title},
                                 {"get_args", &Record::test_args, FieldRead::call},
                                 {"uuid", &Record::test_id},
                                 {"parameters", &Record::test_parameters},
                                 {"retries", &Record::test_retries},
                                 {"parent_uuid", &Record::parent_uuid}};
const FieldRead STEP_FIELDS[] = {{"uuid", &Record::step_uuid},
                                 {"get_args", &Record::step_args, FieldRead::call},
                                 {"parent_uuid", &Record::step_parent_id}};
const FieldRead SCRIPT_FIELDS[] = {{"Id", &Record::script_id},
                                   {"get_args", &Record::script_args, FieldRead::call}};
const FieldRead BROWSER_FIELDS[] = {{"browser_name", &Record::browser_name},
                                    {"browser_version", &Record::browser_version},
                                    {"get_links", &Record::links_dict, FieldRead::call}};
// What a closed session still tells: the records of a test that an error
// outside the Exception family ended are made after its session closed,
// and keep the browser in their titles.
const FieldRead CLOSED_BROWSER_FIELDS[] = {
    {"browser_name", &Record::browser_name, FieldRead::if_present},
    {"browser_version", &Record::browser_version, FieldRead::if_present}};

// The identity of the test, step, script and session, read before the
// action runs.
void init_fields(Record& r) {
    // One immutable string can serve all these members. The list and the dictionaries below are
    // mutable, so each member gets a new one.
    py::str empty("");
    r.name = empty;
    r.value = empty;
    r.lineno = empty;
    r.filename = empty;
    r.current_url = empty;
    r.page_source = empty;
    r.page_name = empty;
    r.page_dialog = empty;
    r.description = empty;
    r.obj_arg = py::list();
    r.obj_args = py::dict();
    r.log_dict = py::dict();
    r.cookies = py::dict();
    r.is_parent = py::bool_(false);

    // A borrowed handle: r.test holds the reference that keeps it alive.
    py::handle test = r.test;
    r.test_scope = scope_snapshot(test.attr("scope"));
    read_fields(r, test, TEST_FIELDS);
    // Read after the test's fields and before the step's, so the time spent in the test's get_args
    // is not counted from here.
    r.timestamp = tessaly::wall_time();

    if (truth(r.step)) {
        // The subtraction is Python's own: a start_time of 100.0 and a timestamp of 102.5 give
        // 2.5, and a start_time that is no number raises.
        r.step_time = py::float_(r.timestamp) - r.step.attr("start_time");
        read_fields(r, r.step, STEP_FIELDS);
        r.step_title = py::str(r.step);
    } else {
        r.step_time = py::float_(0.0);
        empty_fields(r, STEP_FIELDS);
        r.step_title = empty;
    }
    if (truth(r.script))
        read_fields(r, r.script, SCRIPT_FIELDS);
    else
        empty_fields(r, SCRIPT_FIELDS);
    // Truth is asked, not only None: a BrowserManager that has handed its session back is false,
    // yet is still an object that can answer for the browser's name.
    if (truth(r.browser)) {
        read_fields(r, r.browser, BROWSER_FIELDS);
    } else {
        // The order matters: the blanks go in first, then the name and version overwrite them
        // where they can still be read. Reversed, the blanks would wipe them out.
        empty_fields(r, BROWSER_FIELDS);
        if (!r.browser.is_none()) read_fields(r, r.browser, CLOSED_BROWSER_FIELDS);
    }
    // Names the thread that builds the record, so the record has to be constructed in the thread
    // that runs the action.
    r.threading_id = r.g["threading"].attr("current_thread")().attr("name");
    r.timeout = py::float_(0.0);
}

// Taken before the kind of the action is looked at: the step's, else the
// script's, else the test's.
bool action_fatality(const Record& r) {
    // The first level present decides alone and the levels are not combined: a step whose fatality
    // is false gives false even inside a fatal test.
    if (truth(r.step)) return truth(r.step.attr("fatality"));
    if (truth(r.script)) return truth(r.script.attr("fatality"));
    return truth(r.test.attr("fatality"));
}

// The instance dictionary's entries, in the order the record writes them.
using FieldMember = std::variant<py::object Record::*, py::list Record::*, bool Record::*,
                                 double Record::*>;
struct FieldEntry {
    const char* key;
    FieldMember member;
};
// A Record member reaches the Python object only through a row here. The obj, browser, test, step,
// script and fatality members have none, so flush does not store them on the instance. The key
// need not match the member: _debug_data is filled from debug_frozen.
const FieldEntry ENTRIES[] = {
    {"_name", &Record::name},
    {"_value", &Record::value},
    {"_lineno", &Record::lineno},
    {"_filename", &Record::filename},
    {"_current_url", &Record::current_url},
    {"_page_source", &Record::page_source},
    {"_page_name", &Record::page_name},
    {"_page_dialog", &Record::page_dialog},
    {"_description", &Record::description},
    {"_message", &Record::message},
    {"_debug_data", &Record::debug_frozen},
    {"_warning_data", &Record::warning_data},
    {"_obj_arg", &Record::obj_arg},
    {"_screenshots", &Record::screenshots},
    {"_obj_args", &Record::obj_args},
    {"_log_dict", &Record::log_dict},
    {"_cookies", &Record::cookies},
    {"_is_fail", &Record::is_fail},
    {"_is_fatal", &Record::is_fatal},
    {"_is_error", &Record::is_error},
    {"_is_timeout", &Record::is_timeout},
    {"_is_skip", &Record::is_skip},
    {"_is_parent", &Record::is_parent},
    {"_stop_test", &Record::stop_test},
    {"_skip_test", &Record::skip_test},
    {"_skip_report", &Record::skip_report},
    {"_test_scope", &Record::test_scope},
    {"_test_title", &Record::test_title},
    {"_test_args", &Record::test_args},
    {"_test_id", &Record::test_id},
    {"_test_parameters", &Record::test_parameters},
    {"_test_retries", &Record::test_retries},
    {"_parent_uuid", &Record::parent_uuid},
    {"_timestamp", &Record::timestamp},
    {"_step_time", &Record::step_time},
    {"_step_uuid", &Record::step_uuid},
    {"_step_title", &Record::step_title},
    {"_step_args", &Record::step_args},
    {"_step_parent_id", &Record::step_parent_id},
    {"_script_id", &Record::script_id},
    {"_script_args", &Record::script_args},
    {"_browser_name", &Record::browser_name},
    {"_browser_version", &Record::browser_version},
    {"_links_dict", &Record::links_dict},
    {"_attempt", &Record::attempt},
    {"_repeated", &Record::repeated},
    {"_threading_id", &Record::threading_id},
    {"_time", &Record::time},
    {"_timeout", &Record::timeout},
    {"_test_status", &Record::test_status},
};

// Overload resolution picks the conversion for each member type; a py::list passes as its base
// py::object. Without the bool overload a flag would turn into a double and be stored as 0.0 or
// 1.0.
py::object as_python(const py::object& value) { return value; }
py::object as_python(bool value) { return py::bool_(value); }
py::object as_python(double value) { return py::float_(value); }

// Writes straight into the instance dictionary, so no __setattr__ or property setter runs.
void flush(const Record& r, py::handle self) {
    py::dict d = self.attr("__dict__");
    for (const FieldEntry& e : ENTRIES)
        d[e.key] = std::visit([&r](auto member) { return as_python(r.*member); }, e.member);
}

// Everything is gathered in a local Record and copied to self in the last step, so an exception
// from an earlier step leaves self without these entries.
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
    // Settled before the action runs, so a fatality that the action changes on the step, script or
    // test does not alter this value.
    r.fatality = action_fatality(r);
    // A true result means the action has been dealt with, and the getter, model and position steps
    // are skipped. Otherwise run_action runs only if run_model_object returns false, and the
    // position is copied in both of those cases.
    if (!run_direct_kinds(r)) {
        run_getter_class(r);
        if (!run_model_object(r)) run_action(r);
        copy_action_position(r);
    }
    // Must come before flush, which copies the members as they stand; a member assigned later
    // would not reach self.
    finish_record(r);
    flush(r, self);
}

py::object record_repr(const Globals& g, py::object self) {
    py::object name = self.attr("action_name");
    if (!truth(name)) return py::str("ReportData");
    return format("ReportData(%s)", py::make_tuple(name));
}

// Together with keys() this lets dict(record) work, since dict asks for the keys and then for each
// item. Names outside KEYS, such as _name, can be read this way too.
py::object record_item(py::object self, py::object item) {
    // Item access is attribute access: an unknown name is the interpreter's
    // attribute error, a name that is no text its type error.
    PyObject* value = PyObject_GetAttr(self.ptr(), item.ptr());
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

// Each name must resolve as an attribute of the record, or dict(record) fails with an
// AttributeError. The order here is the order of the resulting dictionary.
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
    // The lambdas hold g by value because the class outlives this call, while the parameter is
    // only a reference. When omitted, attempt and repeated are 0 and report_attr is empty.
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
