// Engine: one attempt of one runnable test copy in one browser session. It
// takes a session, announces the test, has every action of the walk
// recorded and reported, and closes the open step and the test. The walks
// themselves are in walks.cpp.
#include "walk.hpp"

namespace engine {

namespace {


}  // namespace

bool worker_told_to_stop(const Globals& g) {
    py::object thread = g["threading"].attr("current_thread")();
    return truth(tessaly::attr_or(thread, "_stop_proc", py::bool_(false)));
}

bool halted(const Globals& g, py::handle self) {
    return truth(self.attr("_stop")) || worker_told_to_stop(g);
}

namespace {

void engine_init(const Globals& g, py::object self, py::object test, py::object trigger) {
    self.attr("_test") = test;
    self.attr("_trigger") = trigger;
    self.attr("_stop") = py::bool_(false);
    self.attr("_script") = py::none();
    self.attr("_step") = py::none();
    self.attr("_browser") = py::none();
    self.attr("_attempt") = py::int_(0);
    self.attr("_repeated") = py::int_(0);
    // Once the test's stop_test is queued nothing more is queued for it.
    // The lock makes the check and the queueing one step: the run entry may
    // end the test from the main thread while the worker still runs it.
    self.attr("_closed") = py::bool_(false);
    self.attr("_report_lock") = g["threading"].attr("RLock")();
    // Whether the test's start has been queued.
    self.attr("_announced") = py::bool_(false);
    // Held while the main thread cuts the session short and while the worker
    // takes the session back, so the two never close it at the same time.
    self.attr("_session_lock") = g["threading"].attr("Lock")();
    self.attr("_released") = py::bool_(false);
}

py::object hook(py::object self, const char* name, py::object id, py::object scope,
                py::object args) {
    return self.attr("_trigger").attr("getCallObject")(py::str(name), self.attr("_browser"), id,
                                                       scope, args);
}

// The record of a tear-down hook at the closing, put as "action".
void put_teardown(const Globals& g, py::object self, const char* hook_name, py::object id,
                  py::object args, const char* report_attr) {
    py::object test = self.attr("_test");
    py::object record = g["ReportData"](
        hook(self, hook_name, id, test.attr("scope"), args), self.attr("_browser"), test,
        self.attr("_step"), self.attr("_script"), py::arg("attempt") = self.attr("_attempt"),
        py::arg("repeated") = self.attr("_repeated"), py::arg("report_attr") = report_attr);
    self.attr("put_report")("action", record);
}

// Puts the events that follow an action's record; false when the record
// ends the walk of the test.
bool report_action(const Globals& g, py::object self, py::object record) {
    py::object put = self.attr("put_report");
    put("action", record);
    py::object status = record.attr("status");
    py::object cs = g["COMMAND_STATUS"];
    struct Ending {
        const char* status;
        const char* event;
    };
    static const Ending endings[] = {{"STOPPED", "stop_test"}, {"SKIP_TEST", "scip_test"},
                                     {"ERROR", "error"},       {"FATAL", "fatal_error"},
                                     {"TIMEOUT", "timeout_error"}};
    for (const Ending& e : endings) {
        if (compare(status, cs.attr(e.status), Py_EQ)) {
            put(e.event, record);
            return false;
        }
    }
    if (compare(status, cs.attr("FAILED"), Py_EQ)) {
        put("test_error", record);
        return true;
    }
    if (truth(record.attr("message"))) put("message", record);
    if (truth(record.attr("warning"))) put("warning", record);
    return true;
}

// The record of the test itself for one of its events.
py::object test_record(const Globals& g, py::object self, py::object attr) {
    py::object test = self.attr("_test");
    return g["ReportData"](test, self.attr("_browser"), test, self.attr("_step"),
                           self.attr("_script"), py::arg("attempt") = self.attr("_attempt"),
                           py::arg("repeated") = self.attr("_repeated"),
                           py::arg("report_attr") = attr);
}

// A pooled session is cleaned while its test is still open, so that an
// error of the cleaning is an error of the test, reported before its end.
// The test's end record is made first: it shows the test's last page.
void clean_pooled_session(const Globals& g, py::object self) {
    if (!truth(g["CONFIG"].attr("VACUUM"))) return;
    py::object manager = self.attr("_browser");
    if (!is_instance(manager, g["BrowserManager"]) || !truth(manager.attr("_browser"))) return;
    manager.attr("vacuum")();
    manager.attr("_cleaned") = py::bool_(true);
}

void put_stop_test(py::object self, py::object report = py::none()) {
    tessaly::LockGuard hold(self.attr("_report_lock"));
    self.attr("put_report")("stop_test", report);
    self.attr("_closed") = py::bool_(true);
}

void close_attempt(const Globals& g, py::object self) {
    py::object step = self.attr("_step");
    if (!step.is_none() && truth(step)) {
        step.attr("stop")();
        put_teardown(g, self, "teardown_step", step.attr("uuid"), step.attr("get_args")(),
                     "stop_step");
        self.attr("put_report")("stop_step");
    }
    py::object test = self.attr("_test");
    put_teardown(g, self, "teardown_test", test.attr("uuid"), test.attr("get_args")(),
                 "stop_test");
    py::object end = test_record(g, self, py::str("stop_test"));
    clean_pooled_session(g, self);
    put_stop_test(self, end);
}

// The end of an attempt that was told to stop: the open step and the test
// close as stopped, with one stop_test and no hooks (the session may be gone).
void close_stopped(const Globals& g, py::object self) {
    self.attr("_test").attr("set_status")(g["TEST_STATUS"].attr("STOPPED"));
    py::object step = self.attr("_step");
    if (!step.is_none() && truth(step)) {
        step.attr("stop")();
        self.attr("put_report")("stop_step");
    }
    put_stop_test(self);
}

void announce(py::object self, const char* event) {
    self.attr("put_report")(event);
    self.attr("_announced") = py::bool_(true);
}

// The test ends STOPPED; one whose start was not queued is announced
// first: every reporter sees the start of each test it sees end.
void close_as_stopped(const Globals& g, py::object self) {
    if (!truth(self.attr("_announced"))) announce(self, "start");
    close_stopped(g, self);
}

void run_in_session(const Globals& g, py::object self, py::object attempt, py::object repeated) {
    py::object test = self.attr("_test");
    self.attr("_browser").attr("start_test")(test);
    bool sub_test = truth(py::type::handle_of(test).attr("is_sub_test"));
    // The shared getters' values of the worker's previous test are not this one's.
    if (!sub_test) tessaly::new_thread_round();
    announce(self, sub_test ? "sub_test" : "start");
    test.attr("set_status")(g["TEST_STATUS"].attr("STARTED"));

    py::object walk = self.attr("resolv")(test, py::arg("start") = true);
    while (!halted(g, self)) {
        PyObject* next = PyIter_Next(walk.ptr());
        if (!next) {
            if (PyErr_Occurred()) throw py::error_already_set();
            break;
        }
        py::object action = py::reinterpret_steal<py::object>(next);
        py::object record = g["ReportData"](action, self.attr("_browser"), test,
                                            self.attr("_step"), self.attr("_script"), attempt,
                                            repeated);
        // An action that a stop cut short failed through the stop, not
        // through the test: its record is not reported.
        if (halted(g, self) || !report_action(g, self, record)) break;
    }
    // The walk is dropped where it stands: nothing more of it runs.
    walk = py::object();
    if (halted(g, self))
        close_stopped(g, self);
    else
        close_attempt(g, self);
}

// The worker takes the session back: from now on the main thread leaves it
// alone.
void release_session(py::object self) {
    tessaly::LockGuard hold(self.attr("_session_lock"));
    self.attr("_released") = py::bool_(true);
}

void engine_start(const Globals& g, py::object self, py::object browser_name,
                  py::object attempt, py::object repeated) {
    py::int_ zero(0);
    if (compare(attempt, zero, Py_GT) || compare(repeated, zero, Py_GT)) {
        py::object pause = self.attr("_test").attr("retries_sleep");
        tessaly::sleep_unless_stopped(py::float_(pause));
    }
    self.attr("_attempt") = attempt;
    self.attr("_repeated") = repeated;
    if (halted(g, self)) {
        // Stopped before the attempt began: no session is started for it.
        close_as_stopped(g, self);
        return;
    }

    py::object manager = g["BrowserManager"](browser_name);
    py::object manager_type = py::reinterpret_borrow<py::object>(py::type::handle_of(manager));
    py::object exit = manager_type.attr("__exit__");
    self.attr("_browser") = manager_type.attr("__enter__")(manager);
    try {
        try {
            run_in_session(g, self, attempt, repeated);
        } catch (py::builtin_exception& e) {
            // A conversion error of our own code: a Python error like any
            // other, so the session is released below.
            e.set_error();
            throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        // The session is released as on a normal end; the error passes on.
        py::object type = e.type(), value = e.value(), trace = e.trace();
        release_session(self);
        exit(manager, type, value, trace ? trace : py::none());
        throw;
    }
    release_session(self);
    exit(manager, py::none(), py::none(), py::none());
    self.attr("_browser") = py::none();
}

void engine_put_report(const Globals& g, py::object self, py::object attr, py::object report) {
    if (report.is_none()) report = test_record(g, self, attr);
    tessaly::LockGuard hold(self.attr("_report_lock"));
    if (truth(report.attr("_skip_report")) || truth(self.attr("_closed"))) return;
    g["_REPORT_QUEUE"].attr("put")(py::make_tuple(attr, report));
}

void engine_close(py::object self, py::object status) {
    self.attr("_stop") = py::bool_(true);
    py::object browser = self.attr("_browser");
    if (truth(browser)) browser.attr("sync_close")();
    self.attr("_test").attr("set_status")(status);
    py::object step = self.attr("_step");
    if (!step.is_none() && truth(step)) {
        step.attr("stop")();
        self.attr("put_report")("stop_step");
    }
    put_stop_test(self);
}

// The main thread's stop: it signals the stop and ends the session by force,
// which cuts a command in flight short (a quit would wait behind it), unless
// the worker has taken the session back already. The worker does the test's
// bookkeeping and the session's closing.
void engine_stop(py::object self) {
    self.attr("_stop") = py::bool_(true);
    tessaly::LockGuard hold(self.attr("_session_lock"));
    // A session that would not close is the worker's to report.
    auto ignored = attempt([&] {
        py::object browser = self.attr("_browser");
        if (!truth(self.attr("_released")) && truth(browser)) browser.attr("force_close")();
    });
}

// The end of a test from outside its attempt: the run entry's, from the
// main thread, for a worker that has not come back from a tester's own
// code (a step that sleeps, a hook that hangs), and the worker's for an
// attempt a stop kept from beginning. Unless the test has had its
// stop_test, it ends STOPPED; whatever is queued for it later is dropped.
void engine_abandon(const Globals& g, py::object self) {
    self.attr("_stop") = py::bool_(true);
    tessaly::LockGuard hold(self.attr("_report_lock"));
    if (!truth(self.attr("_closed"))) close_as_stopped(g, self);
}

}  // namespace

void bind_engine(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "Engine");
    b.doc("Runs one attempt of one runnable test copy in one browser session.");
    b.init([g](py::object self, py::object test,
               py::object trigger) { engine_init(g, self, test, trigger); },
           py::arg("self"), py::arg("test"), py::arg("trigger"));
    b.method("start",
             [g](py::object self, py::object browser_name, py::object attempt,
                 py::object repeated) { engine_start(g, self, browser_name, attempt, repeated); },
             py::arg("self"), py::arg("browser_name"), py::arg("attempt") = 0,
             py::arg("repeated") = 0);
    b.method("is_run", [](py::object self) { return !truth(self.attr("_stop")); });
    add_walks(b, g);
    b.method("put_report",
             [g](py::object self, py::object attr, py::object report) {
                 engine_put_report(g, self, attr, report);
             },
             py::arg("self"), py::arg("attr"), py::arg("report") = py::none());
    for (const char* name : {"browser", "test", "step", "script", "attempt", "repeated"}) {
        std::string field = std::string("_") + name;
        b.property(name, [field](py::object self) { return self.attr(field.c_str()); });
    }
    b.method("status", [](py::object self) { return self.attr("_test").attr("status"); });
    b.method("stop", &engine_stop);
    b.method("abandon", [g](py::object self) { engine_abandon(g, self); });
    b.method("close", &engine_close, py::arg("self"),
             py::arg("status") = g["TEST_STATUS"].attr("STOPPED"));
    init.bind("Engine", b.build());
}

}  // namespace engine
