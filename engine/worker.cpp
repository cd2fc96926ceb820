// TestThread: a worker that runs its test copies one after another, each for
// its repetitions and, within a repetition, for as many attempts as the
// retry rules allow. Every exception that leaves an attempt becomes report
// events and a test status, so one broken test never ends the run.
#include "engine.hpp"

namespace engine {

namespace wf = worker_field;
namespace ef = engine_field;

namespace {

// The attempt under way, as the worker's `on` holds it: its engine, test,
// browser name, attempt and repetition numbers, start time, and whether its
// row is written.
enum OnAttempt : size_t { on_engine, on_test, on_name, on_attempt, on_repeated, on_started,
                          on_row };

bool stopped(py::handle self) { return truth(self.attr(wf::stop)); }

void worker_init(const Globals& g, py::object self, py::object tests, py::object trigger) {
    g["threading"].attr("Thread").attr("__init__")(self);
    self.attr("daemon") = py::bool_(true);
    self.attr("name") =
        tessaly::builtin("next")(g["thread_counter"].attr("counter"));
    self.attr(wf::tests) = tests;
    self.attr(wf::trigger) = trigger;
    self.attr(wf::machine) = py::none();
    self.attr(wf::stop) = py::bool_(false);
    // Set with the stop: the waits of the worker's actions end on it.
    self.attr(wf::stop_event) = g["threading"].attr("Event")();
    self.attr(wf::statuses) = py::list();
    self.attr(wf::rows) = py::list();
    self.attr(wf::ran) = py::bool_(false);
    // Once the run entry has given the worker up (give_up), what it has
    // counted stands: the worker adds no row or status.
    self.attr(wf::on) = py::none();
    self.attr(wf::given_up) = py::bool_(false);
    self.attr(wf::rows_lock) = g["threading"].attr("Lock")();
}

bool given_up(py::handle self) { return truth(self.attr(wf::given_up)); }

// An engine for one attempt, numbered before it starts: whatever it
// reports, however and by whom it is ended, names its attempt.
py::object attempt_engine(const Globals& g, py::object test, py::object trigger,
                          py::object attempt, py::object repeated) {
    py::object machine = g["Engine"](test, trigger);
    machine.attr(ef::attempt) = attempt;
    machine.attr(ef::repeated) = repeated;
    return machine;
}

// The attempt begins: false when the worker has been given up, which ends
// its work.
bool begin_attempt(const Globals& g, py::object self, py::object machine, py::object test,
                   py::object name, py::object attempt, py::object repeated, double started) {
    Hold hold(g, self.attr(wf::rows_lock));
    if (given_up(self)) return false;
    self.attr(wf::on) = py::make_tuple(machine, test, name, attempt, repeated, started, false);
    self.attr(wf::machine) = machine;
    return true;
}

// The row of the attempt under way. Once the worker is given up its rows
// are the run entry's: nothing more is added.
void add_row(const Globals& g, py::object self, py::object row) {
    Hold hold(g, self.attr(wf::rows_lock));
    if (given_up(self)) return;
    self.attr(wf::rows).attr("append")(row);
    py::tuple on = self.attr(wf::on);
    self.attr(wf::on) = py::make_tuple(on[on_engine], on[on_test], on[on_name], on[on_attempt],
                                       on[on_repeated], on[on_started], true);
}

// A repetition's status, counted by the run entry as the worker ends; it
// ends the repetition's attempt under way.
void add_status(const Globals& g, py::object self, py::object status) {
    Hold hold(g, self.attr(wf::rows_lock));
    if (given_up(self)) return;
    self.attr(wf::statuses).attr("append")(status);
    self.attr(wf::on) = py::none();
}

bool failed_status(const Globals& g, py::handle status) {
    py::object ts = g["TEST_STATUS"];
    for (const char* name : {"TIMEOUT", "FATAL", "ERROR", "FAILED"})
        if (compare(status, ts.attr(name), Py_EQ)) return true;
    return false;
}

// What a copy's attempts do after a failure: go on to the next, or end.
enum class AfterFailure { next_attempt, leave };

// An error that left an attempt of a stopped worker is the stop's doing
// (the session was closed under it): the test ends STOPPED with no error
// record.
AfterFailure end_stopped(const Globals& g, py::object machine) {
    machine.attr("put_report")("start");
    machine.attr("close")(g["TEST_STATUS"].attr("STOPPED"));
    return AfterFailure::leave;
}

// An exception that left an attempt: its records, and the test closed. The
// engine announces the attempt unless it has done so; what it queues once
// the attempt is ended (by the run entry, meanwhile) is dropped.
AfterFailure handle_failure(const Globals& g, py::object self, py::object test, py::object machine,
                       py::error_already_set& e) {
    py::object ts = g["TEST_STATUS"];
    py::object value = e.value();
    // The record shows where the error came from.
    if (PyObject* tb = PyException_GetTraceback(value.ptr()))
        Py_DECREF(tb);
    else if (e.trace())
        tessaly::checked(PyException_SetTraceback(value.ptr(), e.trace().ptr()));

    if (stopped(self)) return end_stopped(g, machine);
    machine.attr("put_report")("start");
    py::object record =
        g["ReportData"](value, machine.attr("browser"), test, machine.attr("step"),
                        machine.attr("script"), machine.attr("attempt"), machine.attr("repeated"));
    machine.attr("put_report")("error", record);
    // Whatever the error, the test is closed: its session is gone and the
    // reporters see the end of the test.
    machine.attr("close")(ts.attr("ERROR"));
    return AfterFailure::next_attempt;
}

py::dict table_row(const Globals& g, py::object test, py::object browser_name,
                   py::object attempt, py::object machine, double started, py::object status) {
    py::dict row;
    row["name"] = g["test_title"](py::str(test), browser_name, py::str(""), attempt,
                                  machine.attr("repeated"), test.attr("retries"), false);
    row["status"] = status;
    row["time"] = py::float_(tessaly::wall_time() - started);
    row["attempt"] = attempt;
    return row;
}

// An attempt that a stop kept from beginning ends STOPPED all the same,
// with its row and its stop_test. False when the worker has been given up:
// the run entry ends it then.
bool record_unbegun(const Globals& g, py::object self, py::object test, py::object name,
                    py::object attempt, py::object repeated) {
    double started = tessaly::wall_time();
    py::object machine = attempt_engine(g, test, self.attr(wf::trigger), attempt, repeated);
    if (!begin_attempt(g, self, machine, test, name, attempt, repeated, started)) return false;
    py::object status = machine.attr("abandon")();
    add_row(g, self, table_row(g, test, name, attempt, machine, started, status));
    return true;
}

// The first browser name of a copy's set (a runnable copy has one); an
// empty object when the set is empty.
py::object first_browser(py::object test) {
    PyObject* name = PyIter_Next(py::iter(test.attr("browser")).ptr());
    if (!name && PyErr_Occurred()) throw py::error_already_set();
    return name ? py::reinterpret_steal<py::object>(name) : py::object();
}

// The name a row of a copy that never began shows: its first browser, if
// it has one.
py::object row_browser(py::object test) {
    py::object name = first_browser(test);
    return name ? name : py::str("");
}

}  // namespace

py::object end_unreached(const Globals& g, py::object test, py::object trigger,
                         py::object repeated, py::list rows) {
    py::object status = g["TEST_STATUS"].attr("STOPPED");
    auto failure = caught([&] {
        double started = tessaly::wall_time();
        py::object zero = py::int_(0);
        py::object machine = attempt_engine(g, test, trigger, zero, repeated);
        status = machine.attr("abandon")();
        rows.append(table_row(g, test, row_browser(test), zero, machine, started, status));
    });
    if (failure) write_error(g, tessaly::format_exc(*failure));
    return status;
}

namespace {

// Visits the repetitions of `tests` in the order a worker runs them, from
// the one at `skip` (counted from 0) on, until `visit` answers false. Each
// is one copy in the run's count (a test repeated 0 times has none).
void each_repetition(py::handle tests, size_t skip,
                     const std::function<bool(py::object, py::object)>& visit) {
    py::int_ one(1);
    for (py::handle item : py::iter(py::list(py::reinterpret_borrow<py::object>(tests)))) {
        py::object test = py::reinterpret_borrow<py::object>(item);
        py::object repeated = py::int_(0);
        while (compare(repeated, test.attr("repeated"), Py_LT)) {
            if (skip > 0) {
                --skip;
            } else if (!visit(test, repeated)) {
                return;
            }
            repeated = tessaly::steal(PyNumber_Add(repeated.ptr(), one.ptr()));
        }
    }
}

// A repetition that follows one whose attempts all failed starts from a
// cleared test, as a further attempt would have.
void clear_failed_repetition(const Globals& g, py::object test, py::object repeated) {
    if (compare(py::int_(0), repeated, Py_LT) && failed_status(g, test.attr("status")))
        test.attr("clear")(py::arg("clear_status") = true);
}

// The test's own trigger, made for the repetition: a tester's code, so the
// attempt is under way while it is made, with an engine that can report it
// (a stop that finds the worker inside still ends the copy, give_up). An
// empty object when the repetition is over: the worker is given up, or the
// trigger could not be made, which ends the attempt ERROR (STOPPED when the
// worker was stopped meanwhile).
py::object own_trigger(const Globals& g, py::object self, py::object test, py::object name,
                       py::object repeated) {
    double started = tessaly::wall_time();
    py::object zero = py::int_(0);
    py::object machine = attempt_engine(g, test, self.attr(wf::trigger), zero, repeated);
    if (!begin_attempt(g, self, machine, test, name, zero, repeated, started)) return {};
    try {
        return own_code(
            g, [&] { return g["BaseTrigger"].attr("get_trigger")(test.attr("trigger")); });
    } catch (py::error_already_set& e) {
        handle_failure(g, self, test, machine, e);
        add_row(g, self, table_row(g, test, name, zero, machine, started, machine.attr("status")()));
        add_status(g, self, test.attr("status"));
        return {};
    }
}

enum class Next { retry, done, leave };

// One attempt, with its row. What follows: another attempt, the end of the
// repetition (with its status), or the end of the worker's work.
Next run_attempt(const Globals& g, py::object self, py::object test, py::object name,
                 py::object trigger, py::object attempt, py::object repeated) {
    if (stopped(self)) {
        record_unbegun(g, self, test, name, attempt, repeated);
        return Next::done;
    }
    double started = tessaly::wall_time();
    py::object machine = attempt_engine(g, test, trigger, attempt, repeated);
    if (!begin_attempt(g, self, machine, test, name, attempt, repeated, started))
        return Next::leave;
    bool failed = true;
    bool leave = false;
    try {
        machine.attr("start")(name, attempt, repeated);
        failed = failed_status(g, machine.attr("status")());
    } catch (py::error_already_set& e) {
        // Whatever the attempt raised, SystemExit and the like too, is
        // an error of this test: the worker goes on with the next one.
        leave = handle_failure(g, self, test, machine, e) == AfterFailure::leave;
    }
    add_row(g, self, table_row(g, test, name, attempt, machine, started, machine.attr("status")()));
    if (leave || !failed) return Next::done;
    py::int_ one(1), zero(0);
    if (compare(test.attr("retries"), zero, Py_EQ) && compare(test.attr("repeated"), one, Py_EQ))
        return Next::done;
    return Next::retry;
}

void run_repetition(const Globals& g, py::object self, py::object test, py::object repeated) {
    py::object name = first_browser(test);
    if (!name) {
        // No browser configured for this copy: the test model has marked it
        // SKIPPED; there is nothing to run it in.
        add_status(g, self, test.attr("status"));
        return;
    }
    clear_failed_repetition(g, test, repeated);
    py::object trigger = self.attr(wf::trigger);
    if (truth(test.attr("trigger"))) {
        trigger = own_trigger(g, self, test, name, repeated);
        if (!trigger) return;
    }
    py::int_ one(1);
    py::object attempt = py::int_(0);
    while (!compare(test.attr("retries"), attempt, Py_LT)) {
        Next next = run_attempt(g, self, test, name, trigger, attempt, repeated);
        if (next == Next::leave) return;
        if (next == Next::done) break;
        attempt = tessaly::steal(PyNumber_Add(attempt.ptr(), one.ptr()));
        // A test that never passed keeps its last attempt's status: it is
        // cleared only when another attempt follows.
        if (!compare(test.attr("retries"), attempt, Py_LT))
            test.attr("clear")(py::arg("clear_status") = true);
    }
    add_status(g, self, test.attr("status"));
}

// A worker stopped between repetitions ends every repetition it has not
// begun, the one it is at and those after it, STOPPED, each with its row
// and its stop_test, as its copies count.
void end_the_rest(const Globals& g, py::object self, size_t from) {
    py::object stopped_status = g["TEST_STATUS"].attr("STOPPED");
    each_repetition(self.attr(wf::tests), from, [&](py::object test, py::object repeated) {
        if (!record_unbegun(g, self, test, row_browser(test), py::int_(0), repeated))
            return false;
        add_status(g, self, stopped_status);
        return true;
    });
}

void worker_run(const Globals& g, py::object self) {
    size_t at = 0;
    each_repetition(self.attr(wf::tests), 0, [&](py::object test, py::object repeated) {
        if (stopped(self)) {
            end_the_rest(g, self, at);
            return false;
        }
        run_repetition(g, self, test, repeated);
        ++at;
        return !given_up(self);
    });
}

// Called from the main thread: a message only. The flag and the event end
// the worker's loops and waits; the engine closes its session to cut a
// command short. The worker ends its test itself.
void worker_stop(py::object self) {
    self.attr(wf::stop) = py::bool_(true);
    self.attr(wf::stop_event).attr("set")();
    py::object machine = self.attr(wf::machine);
    if (truth(machine)) machine.attr("stop")();
}

// Called by the run entry, from the main thread, for a worker that has not
// ended within the wait after a stop (it sits in a tester's own code) or
// never ran. From then on the worker adds no row or status, and what its
// engines queue for the attempt under way is dropped once that attempt is
// ended. The attempt ends STOPPED with its row and stop_test, unless it has
// had its stop_test already: then its row and status are those the
// stop_test gave. Every repetition the worker has not begun ends STOPPED
// too, each with its row and its stop_test. Gives the statuses the worker
// counts, one per repetition of its copies. Nothing is made while the rows
// lock is held, and the wait for it is bounded.
py::list worker_give_up(const Globals& g, py::object self) {
    py::list counted;
    py::object on;
    {
        // Not had in time (a worker that keeps it): given up all the same;
        // the worker sees so at its next change.
        Hold hold(g, self.attr(wf::rows_lock));
        if (!hold.held())
            debug_note(g, format("поток %s остановлен без блокировки строк: она занята дольше %g с",
                                 py::make_tuple(self.attr("name"), kLockWait)));
        counted = py::list(self.attr(wf::statuses));
        if (given_up(self)) return counted;
        self.attr(wf::given_up) = py::bool_(true);
        on = self.attr(wf::on);
    }
    py::list rows = self.attr(wf::rows);
    // The repetitions ended so far, each with its status.
    size_t next = py::len(counted);
    if (!on.is_none()) {
        py::tuple under_way = on;
        py::object machine = under_way[on_engine];
        py::object status = machine.attr("abandon")();
        if (!truth(under_way[on_row])) {
            double started = py::float_(under_way[on_started]).cast<double>();
            rows.append(table_row(g, under_way[on_test], under_way[on_name],
                                  under_way[on_attempt], machine, started, status));
        }
        counted.append(status);
        next += 1;
    }
    py::object trigger = self.attr(wf::trigger);
    each_repetition(self.attr(wf::tests), next, [&](py::object test, py::object repeated) {
        counted.append(end_unreached(g, test, trigger, repeated, rows));
        return true;
    });
    return counted;
}

// The thread's body: the run, then the signal of its end, whichever way
// the run left.
void worker_run_and_signal(const Globals& g, py::object self) {
    // The run entry waits on this when no worker it lists has ended.
    auto signal_end = [&] {
        self.attr(wf::ran) = py::bool_(true);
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
}

}  // namespace

void bind_test_thread(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "TestThread");
    b.base(g["threading"].attr("Thread"));
    b.doc("A worker: runs its test copies one after another, attempt by attempt.");
    b.init([g](py::object self, py::object tests,
               py::object trigger) { worker_init(g, self, tests, trigger); },
           py::arg("self"), py::arg("tests"), py::arg("trigger"));
    b.method("run", [g](py::object self) { worker_run_and_signal(g, self); });
    b.method("stop", &worker_stop);
    b.method("give_up", [g](py::object self) { return worker_give_up(g, self); });
    b.method("get_test_table", [](py::object self) { return self.attr(wf::rows); });
    b.property("count", [](py::object self) { return py::int_(py::len(self.attr(wf::tests))); });
    b.property("status", [](py::object self) { return self.attr(wf::statuses); });
    init.bind("TestThread", b.build());
}

}  // namespace engine
