// TestThread: a worker that runs its test copies one after another, each for
// its repetitions and, within a repetition, for as many attempts as the
// retry rules allow. Every exception that leaves an attempt becomes report
// events and a test status, so one broken test never ends the run.
#include "engine.hpp"

namespace engine {

namespace {

bool stopped(py::handle self) { return truth(self.attr("_stop_proc")); }

void worker_init(const Globals& g, py::object self, py::object tests, py::object trigger) {
    g["threading"].attr("Thread").attr("__init__")(self);
    self.attr("daemon") = py::bool_(true);
    self.attr("name") =
        py::module_::import("builtins").attr("next")(g["thread_counter"].attr("counter"));
    self.attr("_tests") = tests;
    self.attr("_trigger") = trigger;
    self.attr("_mashine") = py::none();
    self.attr("_stop_proc") = py::bool_(false);
    // Set with the stop: the waits of the worker's actions end on it.
    self.attr("_stop_event") = g["threading"].attr("Event")();
    self.attr("_tst_status") = py::list();
    self.attr("_test_table") = py::list();
    // Set as run() returns (worker_running).
    self.attr("_ran") = py::bool_(false);
    // The attempt under way that has no row yet, as (engine or None, test,
    // browser name, attempt, repetition, start time); and whether the run
    // entry has given the worker up (give_up). The lock keeps the worker's
    // rows and the run entry's ending of them apart.
    self.attr("_on") = py::none();
    self.attr("_given_up") = py::bool_(false);
    self.attr("_rows_lock") = g["threading"].attr("Lock")();
}

bool given_up(py::handle self) { return truth(self.attr("_given_up")); }

// The attempt begins: false when the worker has been given up, which ends
// its work.
bool begin_attempt(py::object self, py::object machine, py::object test, py::object name,
                   py::object attempt, py::object repeated, double started) {
    tessaly::LockGuard hold(self.attr("_rows_lock"));
    if (given_up(self)) return false;
    self.attr("_on") = py::make_tuple(machine, test, name, attempt, repeated, started);
    return true;
}

// A row of the worker's own. Once the worker is given up its rows are the
// run entry's: nothing more is added.
void add_row(py::object self, py::object row) {
    tessaly::LockGuard hold(self.attr("_rows_lock"));
    if (given_up(self)) return;
    self.attr("_test_table").attr("append")(row);
    self.attr("_on") = py::none();
}

// A copy's status, counted by the run entry as the worker ends; once the
// worker is given up the statuses it had then are the ones counted.
void add_status(py::object self, py::object status) {
    tessaly::LockGuard hold(self.attr("_rows_lock"));
    if (!given_up(self)) self.attr("_tst_status").attr("append")(status);
}

bool failed_status(const Globals& g, py::handle status) {
    py::object ts = g["TEST_STATUS"];
    for (const char* name : {"TIMEOUT", "FATAL", "ERROR", "FAILED"})
        if (compare(status, ts.attr(name), Py_EQ)) return true;
    return false;
}

enum class Outcome { went_on, leave };

// An error that left an attempt of a stopped worker is the stop's doing
// (the session was closed under it): the test ends STOPPED with its one
// stop_test, and no error record.
Outcome end_stopped(const Globals& g, py::object test, py::object machine) {
    py::object ts = g["TEST_STATUS"];
    if (compare(test.attr("status"), ts.attr("UNKNOWN"), Py_EQ)) machine.attr("put_report")("start");
    machine.attr("close")(ts.attr("STOPPED"));
    return Outcome::leave;
}

// An exception that left an attempt: its records, and the test closed.
Outcome handle_failure(const Globals& g, py::object self, py::object test, py::object machine,
                       py::error_already_set& e) {
    py::object ts = g["TEST_STATUS"];
    py::object value = e.value();
    // The record shows where the error came from.
    if (PyObject* tb = PyException_GetTraceback(value.ptr()))
        Py_DECREF(tb);
    else if (e.trace())
        tessaly::checked(PyException_SetTraceback(value.ptr(), e.trace().ptr()));

    if (stopped(self)) return end_stopped(g, test, machine);
    if (compare(test.attr("status"), ts.attr("UNKNOWN"), Py_EQ)) machine.attr("put_report")("start");
    py::object record =
        g["ReportData"](value, machine.attr("browser"), test, machine.attr("step"),
                        machine.attr("script"), machine.attr("attempt"), machine.attr("repeated"));
    machine.attr("put_report")("error", record);
    // Whatever the error, the test is closed: its session is gone and the
    // reporters see the end of the test.
    machine.attr("close")(ts.attr("ERROR"));
    return Outcome::went_on;
}

py::dict table_row(const Globals& g, py::object test, py::object browser_name,
                   py::object attempt, py::object machine, double started) {
    py::dict row;
    row["name"] = g["test_title"](py::str(test), browser_name, py::str(""), attempt,
                                  machine.attr("repeated"), test.attr("retries"), false);
    row["status"] = machine.attr("status")();
    row["time"] = py::float_(tessaly::wall_time() - started);
    row["attempt"] = attempt;
    return row;
}

// An engine that reports for an attempt that never got its session.
py::object reporting_engine(const Globals& g, py::object self, py::object test,
                            py::object attempt, py::object repeated) {
    py::object machine = g["Engine"](test, self.attr("_trigger"));
    machine.attr("_attempt") = attempt;
    machine.attr("_repeated") = repeated;
    return machine;
}

// The record of an attempt that never got its session: the test's own
// trigger could not be made. It ends ERROR like any attempt that raised,
// or STOPPED when the worker was stopped meanwhile.
void record_broken_trigger(const Globals& g, py::object self, py::object test,
                           py::object browser_name, py::object repeated, double started,
                           py::error_already_set& e) {
    // A worker given up meanwhile has had this copy ended for it, through
    // an engine of the run entry's: this one reports nothing.
    tessaly::LockGuard hold(self.attr("_rows_lock"));
    if (given_up(self)) return;
    py::object machine = reporting_engine(g, self, test, py::int_(0), repeated);
    self.attr("_mashine") = machine;
    handle_failure(g, self, test, machine, e);
    self.attr("_test_table").attr("append")(
        table_row(g, test, browser_name, py::int_(0), machine, started));
    self.attr("_on") = py::none();
}

// An attempt that a stop kept from beginning ends STOPPED all the same,
// with its row and its stop_test. The rows lock is held.
void record_unbegun_held(const Globals& g, py::object self, py::object test, py::object name,
                         py::object attempt, py::object repeated) {
    double started = tessaly::wall_time();
    py::object machine = reporting_engine(g, self, test, attempt, repeated);
    self.attr("_mashine") = machine;
    machine.attr("abandon")();
    self.attr("_test_table").attr("append")(table_row(g, test, name, attempt, machine, started));
    self.attr("_on") = py::none();
}

void record_unbegun(const Globals& g, py::object self, py::object test, py::object name,
                    py::object attempt, py::object repeated) {
    tessaly::LockGuard hold(self.attr("_rows_lock"));
    if (!given_up(self)) record_unbegun_held(g, self, test, name, attempt, repeated);
}

// The first browser name of a copy's set (a runnable copy has one); an
// empty object when the set is empty.
py::object first_browser(py::object test) {
    PyObject* name = PyIter_Next(py::iter(test.attr("browser")).ptr());
    if (!name && PyErr_Occurred()) throw py::error_already_set();
    return name ? py::reinterpret_steal<py::object>(name) : py::object();
}

// A repetition that follows one whose attempts all failed starts from a
// cleared test, as a further attempt would have.
void clear_failed_repetition(const Globals& g, py::object test, py::object repeated) {
    if (compare(py::int_(0), repeated, Py_LT) && failed_status(g, test.attr("status")))
        test.attr("clear")(py::arg("clear_status") = true);
}

void run_repetition(const Globals& g, py::object self, py::object test, py::object repeated) {
    py::object ts = g["TEST_STATUS"];
    py::object attempt = py::int_(0);
    py::int_ one(1), zero(0);
    bool failed = true;

    py::object first = first_browser(test);
    if (!first) {
        // No browser configured for this copy: the test model has marked it
        // SKIPPED; there is nothing to run it in.
        add_status(self, test.attr("status"));
        return;
    }
    clear_failed_repetition(g, test, repeated);
    py::object own = test.attr("trigger");
    py::object trigger = self.attr("_trigger");
    if (truth(own)) {
        // The test's own trigger is a tester's code: a stop that finds the
        // worker inside it still ends the copy (give_up).
        double started = tessaly::wall_time();
        if (!begin_attempt(self, py::none(), test, first, attempt, repeated, started)) return;
        try {
            trigger = g["BaseTrigger"].attr("get_trigger")(own);
        } catch (py::error_already_set& e) {
            record_broken_trigger(g, self, test, first, repeated, started, e);
            add_status(self, test.attr("status"));
            return;
        }
    }

    while (!compare(test.attr("retries"), attempt, Py_LT)) {
        if (stopped(self)) {
            record_unbegun(g, self, test, first, attempt, repeated);
            break;
        }
        double started = tessaly::wall_time();
        py::object machine = g["Engine"](test, trigger);
        if (!begin_attempt(self, machine, test, first, attempt, repeated, started)) return;
        self.attr("_mashine") = machine;
        failed = true;
        bool leave = false;
        try {
            machine.attr("start")(first, attempt, repeated);
            failed = failed_status(g, machine.attr("status")());
        } catch (py::error_already_set& e) {
            // Whatever the attempt raised, SystemExit and the like too, is
            // an error of this test: the worker goes on with the next one.
            leave = handle_failure(g, self, test, machine, e) == Outcome::leave;
        }
        add_row(self, table_row(g, test, first, attempt, machine, started));
        if (leave) break;
        if (!failed || (compare(test.attr("retries"), zero, Py_EQ) &&
                        compare(test.attr("repeated"), one, Py_EQ)))
            break;
        attempt = tessaly::steal(PyNumber_Add(attempt.ptr(), one.ptr()));
        // A test that never passed keeps its last attempt's status: it is
        // cleared only when another attempt follows.
        if (!compare(test.attr("retries"), attempt, Py_LT))
            test.attr("clear")(py::arg("clear_status") = true);
    }
    add_status(self, test.attr("status"));
}

// A worker stopped between repetitions counts the test it was on STOPPED,
// with its row and its stop_test, unless that test's last attempt has done
// so already.
void note_stopped(const Globals& g, py::object self, py::object test, py::object repeated) {
    py::list statuses = self.attr("_tst_status");
    py::object stopped_status = g["TEST_STATUS"].attr("STOPPED");
    size_t n = py::len(statuses);
    if (n > 0 && compare(statuses[n - 1], stopped_status, Py_EQ)) return;
    py::object name = first_browser(test);
    record_unbegun(g, self, test, name ? name : py::str(""), py::int_(0), repeated);
    add_status(self, stopped_status);
}

void worker_run(const Globals& g, py::object self) {
    py::int_ one(1);
    for (py::handle item : py::iter(py::list(self.attr("_tests")))) {
        py::object test = py::reinterpret_borrow<py::object>(item);
        py::object repeated = py::int_(0);
        while (compare(repeated, test.attr("repeated"), Py_LT)) {
            if (stopped(self)) {
                note_stopped(g, self, test, repeated);
                return;
            }
            run_repetition(g, self, test, repeated);
            repeated = tessaly::steal(PyNumber_Add(repeated.ptr(), one.ptr()));
        }
    }
}

// Called from the main thread: a message only. The flag and the event end
// the worker's loops and waits; the engine closes its session to cut a
// command short. The worker ends its test itself.
void worker_stop(py::object self) {
    self.attr("_stop_proc") = py::bool_(true);
    self.attr("_stop_event").attr("set")();
    py::object machine = self.attr("_mashine");
    if (truth(machine)) machine.attr("stop")();
}

// Called by the run entry, from the main thread, for a worker that has not
// ended within the wait after a stop (it sits in a tester's own code) or
// never ran: the attempt it is on ends STOPPED with its row and stop_test,
// as the worker would have ended it; a worker that never began ends its
// first copy so. From then on the worker adds no row or status and queues
// nothing for that attempt. Gives the statuses the worker counts: those of
// the copies it has ended, and STOPPED for the one ended here.
py::list worker_give_up(const Globals& g, py::object self) {
    tessaly::LockGuard hold(self.attr("_rows_lock"));
    py::list counted(self.attr("_tst_status"));
    if (given_up(self)) return counted;
    self.attr("_given_up") = py::bool_(true);
    py::object stopped_status = g["TEST_STATUS"].attr("STOPPED");
    py::object on = self.attr("_on");
    if (on.is_none()) {
        py::list tests(self.attr("_tests"));
        bool began = py::len(self.attr("_test_table")) > 0 || py::len(counted) > 0;
        // Between two copies: what it has ended is all it counts.
        if (began) return counted;
        counted.append(stopped_status);
        if (py::len(tests) == 0) return counted;
        py::object test = tests[0];
        py::object name = first_browser(test);
        if (name) record_unbegun_held(g, self, test, name, py::int_(0), py::int_(0));
        return counted;
    }
    py::tuple attempt_on = on;
    py::object test = attempt_on[1], name = attempt_on[2], attempt = attempt_on[3];
    py::object machine = attempt_on[0];
    if (machine.is_none()) machine = g["Engine"](test, self.attr("_trigger"));
    machine.attr("_attempt") = attempt;
    machine.attr("_repeated") = attempt_on[4];
    machine.attr("abandon")();
    double started = py::float_(attempt_on[5]).cast<double>();
    self.attr("_test_table").attr("append")(table_row(g, test, name, attempt, machine, started));
    self.attr("_on") = py::none();
    counted.append(stopped_status);
    return counted;
}

}  // namespace

void bind_test_thread(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "TestThread");
    b.base(g["threading"].attr("Thread"));
    b.doc("A worker: runs its test copies one after another, attempt by attempt.");
    b.init([g](py::object self, py::object tests,
               py::object trigger) { worker_init(g, self, tests, trigger); },
           py::arg("self"), py::arg("tests"), py::arg("trigger"));
    b.method("run", [g](py::object self) {
        // The run entry waits on this when no worker it lists has ended.
        auto signal_end = [&] {
            self.attr("_ran") = py::bool_(true);
            py::object done = g.get("_WORKER_DONE");
            if (done) done.attr("set")();
        };
        // The worker's own error is the one that leaves it.
        try {
            worker_run(g, self);
        } catch (py::error_already_set&) {
            tessaly::keep_first_error(signal_end);
            throw;
        } catch (std::exception&) {
            tessaly::keep_first_error(signal_end);
            throw;
        }
        signal_end();
    });
    b.method("stop", &worker_stop);
    b.method("give_up", [g](py::object self) { return worker_give_up(g, self); });
    b.method("get_test_table", [](py::object self) { return self.attr("_test_table"); });
    b.property("count", [](py::object self) { return py::int_(py::len(self.attr("_tests"))); });
    b.property("status", [](py::object self) { return self.attr("_tst_status"); });
    init.bind("TestThread", b.build());
}

}  // namespace engine
