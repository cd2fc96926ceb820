// Engine: one attempt of one runnable test copy in one browser session. It
// takes a session, announces the test, has every action of the walk
// recorded and reported, and closes the open step and the test. The walks
// themselves are in walks.cpp.
#include "walk.hpp"

namespace engine {

namespace ef = engine_field;

Hold::Hold(const Globals& g, py::handle lock) : lock_(py::reinterpret_borrow<py::object>(lock)) {
    py::object threading = g["threading"];
    bool main = threading.attr("current_thread")().is(threading.attr("main_thread")());
    held_ = truth(main ? lock_.attr("acquire")(py::arg("timeout") = kLockWait)
                       : lock_.attr("acquire")());
}

Hold::~Hold() noexcept(false) {
    if (!held_) return;
    // A release that fails (something else released it) is heard of; the
    // scope's own result or error is kept.
    tessaly::KeptError kept;
    tessaly::contain([this] { lock_.attr("release")(); },
                     [this](py::error_already_set& e) { e.discard_as_unraisable(lock_); });
}

bool worker_told_to_stop(const Globals& g) {
    py::object thread = g["threading"].attr("current_thread")();
    return truth(tessaly::attr_or(thread, worker_field::stop, py::bool_(false)));
}

bool halted(const Globals& g, py::handle self) {
    return truth(self.attr(ef::stop)) || worker_told_to_stop(g);
}

namespace {

void engine_init(const Globals& g, py::object self, py::object test, py::object trigger) {
    self.attr(ef::test) = test;
    self.attr(ef::trigger) = trigger;
    self.attr(ef::stop) = py::bool_(false);
    self.attr(ef::script) = py::none();
    self.attr(ef::step) = py::none();
    self.attr(ef::browser) = py::none();
    self.attr(ef::attempt) = py::int_(0);
    self.attr(ef::repeated) = py::int_(0);
    // The run entry may end the attempt from the main thread while the
    // worker still runs it: the fate says who has.
    self.attr(ef::fate) = py::int_(static_cast<int>(EngineFate::pending));
    self.attr(ef::ended_as) = py::none();
    self.attr(ef::fate_lock) = g["threading"].attr("Lock")();
    self.attr(ef::session_back) = py::bool_(false);
}

EngineFate fate_of(py::handle self) {
    return static_cast<EngineFate>(self.attr(ef::fate).cast<int>());
}

void set_fate(py::handle self, EngineFate fate) {
    self.attr(ef::fate) = py::int_(static_cast<int>(fate));
}

py::object hook(py::object self, const char* name, py::object id, py::object scope,
                py::object args) {
    return self.attr(ef::trigger).attr("getCallObject")(py::str(name), self.attr(ef::browser), id,
                                                       scope, args);
}

// The record of a tear-down hook at the closing, put as "action".
void put_teardown(const Globals& g, py::object self, const char* hook_name, py::object id,
                  py::object args, const char* report_attr) {
    py::object test = self.attr(ef::test);
    py::object record = g["ReportData"](
        hook(self, hook_name, id, test.attr("scope"), args), self.attr(ef::browser), test,
        self.attr(ef::step), self.attr(ef::script), py::arg("attempt") = self.attr(ef::attempt),
        py::arg("repeated") = self.attr(ef::repeated), py::arg("report_attr") = report_attr);
    self.attr("put_report")("action", record);
}

// Puts the events that follow an action's record; false when the record
// ends the walk of the test. A record that stops the test leaves the stop_test
// to the closing: the attempt has one.
bool report_action(const Globals& g, py::object self, py::object record) {
    py::object put = self.attr("put_report");
    put("action", record);
    py::object status = record.attr("status");
    py::object cs = g["COMMAND_STATUS"];
    struct Ending {
        const char* status;
        const char* event;
    };
    static const Ending endings[] = {{"STOPPED", nullptr},     {"SKIP_TEST", "scip_test"},
                                     {"ERROR", "error"},       {"FATAL", "fatal_error"},
                                     {"TIMEOUT", "timeout_error"}};
    for (const Ending& e : endings) {
        if (compare(status, cs.attr(e.status), Py_EQ)) {
            if (e.event) put(e.event, record);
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
    py::object test = self.attr(ef::test);
    return g["ReportData"](test, self.attr(ef::browser), test, self.attr(ef::step),
                           self.attr(ef::script), py::arg("attempt") = self.attr(ef::attempt),
                           py::arg("repeated") = self.attr(ef::repeated),
                           py::arg("report_attr") = attr);
}

// A pooled session is cleaned while its test is still open, so that an
// error of the cleaning is an error of the test, reported before its end.
// The test's end record is made first: it shows the test's last page.
void clean_pooled_session(const Globals& g, py::object self) {
    if (!truth(g["CONFIG"].attr("VACUUM"))) return;
    py::object manager = self.attr(ef::browser);
    if (!is_instance(manager, g["BrowserManager"]) || !truth(manager.attr("_browser"))) return;
    manager.attr("vacuum")();
    manager.attr("_cleaned") = py::bool_(true);
}

void close_attempt(const Globals& g, py::object self) {
    py::object step = self.attr(ef::step);
    if (!step.is_none() && truth(step)) {
        step.attr("stop")();
        put_teardown(g, self, "teardown_step", step.attr("uuid"), step.attr("get_args")(),
                     "stop_step");
        self.attr("put_report")("stop_step");
    }
    py::object test = self.attr(ef::test);
    put_teardown(g, self, "teardown_test", test.attr("uuid"), test.attr("get_args")(),
                 "stop_test");
    py::object end = test_record(g, self, py::str("stop_test"));
    clean_pooled_session(g, self);
    self.attr("put_report")("stop_test", end);
}

// The end of an attempt that was told to stop: the open step and the test
// close as stopped, with no hooks (the session may be gone). An attempt
// that was not announced is announced first (the gate sees to it).
void close_stopped(const Globals& g, py::object self) {
    self.attr(ef::test).attr("set_status")(g["TEST_STATUS"].attr("STOPPED"));
    py::object step = self.attr(ef::step);
    if (!step.is_none() && truth(step)) {
        step.attr("stop")();
        self.attr("put_report")("stop_step");
    }
    self.attr("put_report")("stop_test");
}

const char* opening_event(py::object self) {
    return truth(py::type::handle_of(self.attr(ef::test)).attr("is_sub_test")) ? "sub_test"
                                                                              : "start";
}

void run_in_session(const Globals& g, py::object self, py::object attempt, py::object repeated) {
    py::object test = self.attr(ef::test);
    self.attr(ef::browser).attr("start_test")(test);
    bool sub_test = truth(py::type::handle_of(test).attr("is_sub_test"));
    // The shared getters' values of the worker's previous test are not this one's.
    if (!sub_test) tessaly::new_thread_round();
    self.attr("put_report")(opening_event(self));
    test.attr("set_status")(g["TEST_STATUS"].attr("STARTED"));

    py::object walk = self.attr("resolv")(test, py::arg("start") = true);
    while (!halted(g, self)) {
        PyObject* next = PyIter_Next(walk.ptr());
        if (!next) {
            if (PyErr_Occurred()) throw py::error_already_set();
            break;
        }
        py::object action = py::reinterpret_steal<py::object>(next);
        py::object record = g["ReportData"](action, self.attr(ef::browser), test,
                                            self.attr(ef::step), self.attr(ef::script), attempt,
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
// alone. Unless the lock is had, the main thread may still cut it short.
void release_session(const Globals& g, py::object self) {
    Hold hold(g, self.attr(ef::fate_lock));
    self.attr(ef::session_back) = py::bool_(true);
}

void engine_start(const Globals& g, py::object self, py::object browser_name,
                  py::object attempt, py::object repeated) {
    py::int_ zero(0);
    if (compare(attempt, zero, Py_GT) || compare(repeated, zero, Py_GT)) {
        py::object pause = self.attr(ef::test).attr("retries_sleep");
        tessaly::sleep_unless_stopped(py::float_(pause));
    }
    self.attr(ef::attempt) = attempt;
    self.attr(ef::repeated) = repeated;
    if (halted(g, self)) {
        // Stopped before the attempt began: no session is started for it.
        close_stopped(g, self);
        return;
    }

    py::object manager = g["BrowserManager"](browser_name);
    py::object manager_type = py::reinterpret_borrow<py::object>(py::type::handle_of(manager));
    py::object exit = manager_type.attr("__exit__");
    self.attr(ef::browser) = manager_type.attr("__enter__")(manager);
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
        release_session(g, self);
        exit(manager, type, value, trace ? trace : py::none());
        throw;
    }
    release_session(g, self);
    exit(manager, py::none(), py::none(), py::none());
    self.attr(ef::browser) = py::none();
}

// The one gate of the attempt's events. Its first "start" (or "sub_test")
// announces the attempt, and its first stop_test ends it, announced first
// when it was not; nothing passes after that. Records are made before the
// fate lock is taken: under it the fate changes and the events are queued,
// nothing more.
void engine_put_report(const Globals& g, py::object self, py::object attr, py::object report) {
    const char* opening = opening_event(self);
    bool opens = tessaly::compare(attr, py::str("start"), Py_EQ) ||
                 tessaly::compare(attr, py::str("sub_test"), Py_EQ);
    bool ends = tessaly::compare(attr, py::str("stop_test"), Py_EQ);
    EngineFate seen = fate_of(self);
    if (seen == EngineFate::ended || (opens && seen != EngineFate::pending)) return;
    if (report.is_none()) report = test_record(g, self, attr);
    if (truth(report.attr("_skip_report"))) return;
    // Fates only go forward: one that was not pending a moment ago never is.
    py::object announcement;
    if (ends && seen == EngineFate::pending) announcement = test_record(g, self, py::str(opening));
    py::object ended_as = ends ? py::object(report.attr("test_status")) : py::object();

    py::object queue = g["_REPORT_QUEUE"];
    Hold hold(g, self.attr(ef::fate_lock));
    if (!hold.held()) {  // the worker is queueing; its events stand
        debug_note(g, format("событие %s не отправлено: блокировка попытки занята дольше %g с",
                             py::make_tuple(attr, kLockWait)));
        return;
    }
    EngineFate now = fate_of(self);
    if (now == EngineFate::ended) return;
    if (opens) {
        if (now != EngineFate::pending) return;
        queue.attr("put")(py::make_tuple(attr, report));
        set_fate(self, EngineFate::announced);
        return;
    }
    if (ends && now == EngineFate::pending) {
        queue.attr("put")(py::make_tuple(py::str(opening), announcement));
        set_fate(self, EngineFate::announced);
    }
    queue.attr("put")(py::make_tuple(attr, report));
    if (ends) {
        self.attr(ef::ended_as) = ended_as;
        set_fate(self, EngineFate::ended);
    }
}

void engine_close(py::object self, py::object status) {
    self.attr(ef::stop) = py::bool_(true);
    py::object browser = self.attr(ef::browser);
    if (truth(browser)) browser.attr("sync_close")();
    self.attr(ef::test).attr("set_status")(status);
    py::object step = self.attr(ef::step);
    if (!step.is_none() && truth(step)) {
        step.attr("stop")();
        self.attr("put_report")("stop_step");
    }
    self.attr("put_report")("stop_test");
}

// The main thread's stop: it signals the stop and ends the session by force,
// which cuts a command in flight short (a quit would wait behind it), unless
// the worker has taken the session back already. The worker does the test's
// bookkeeping and the session's closing.
void engine_stop(const Globals& g, py::object self) {
    self.attr(ef::stop) = py::bool_(true);
    Hold hold(g, self.attr(ef::fate_lock));
    if (!hold.held()) return;
    // A session that would not close is the worker's to report.
    auto ignored = caught([&] {
        py::object browser = self.attr(ef::browser);
        if (!truth(self.attr(ef::session_back)) && truth(browser)) browser.attr("force_close")();
    });
}

// The end of an attempt from outside it: the run entry's, from the main
// thread, for a worker that has not come back from a tester's own code (a
// step that sleeps, a hook that hangs), and the worker's for an attempt a
// stop kept from beginning. Unless the attempt has had its stop_test, it
// ends STOPPED; whatever is queued for it later is dropped. Gives the status
// its stop_test gave, whoever ended it.
py::object engine_abandon(const Globals& g, py::object self) {
    self.attr(ef::stop) = py::bool_(true);
    if (fate_of(self) != EngineFate::ended) close_stopped(g, self);
    py::object ended_as = self.attr(ef::ended_as);
    return ended_as.is_none() ? py::object(g["TEST_STATUS"].attr("STOPPED")) : ended_as;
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
    b.method("is_run", [](py::object self) { return !truth(self.attr(ef::stop)); });
    add_walks(b, g);
    b.method("put_report",
             [g](py::object self, py::object attr, py::object report) {
                 engine_put_report(g, self, attr, report);
             },
             py::arg("self"), py::arg("attr"), py::arg("report") = py::none());
    struct Shown {
        const char* name;
        const char* field;
    };
    static const Shown shown[] = {{"browser", ef::browser}, {"test", ef::test},
                                  {"step", ef::step},       {"script", ef::script},
                                  {"attempt", ef::attempt}, {"repeated", ef::repeated}};
    for (const Shown& s : shown)
        b.property(s.name, [field = s.field](py::object self) { return self.attr(field); });
    b.method("status", [](py::object self) { return self.attr(ef::test).attr("status"); });
    b.method("stop", [g](py::object self) { engine_stop(g, self); });
    b.method("abandon", [g](py::object self) { return engine_abandon(g, self); });
    b.method("close", &engine_close, py::arg("self"),
             py::arg("status") = g["TEST_STATUS"].attr("STOPPED"));
    init.bind("Engine", b.build());
}

}  // namespace engine
