// loop(): the run entry. It prepares the run (trigger, reporters, run list,
// browsers, working directories), keeps up to CONFIG.THREADS workers busy,
// harvests their rows and statuses, stops them on an interrupt, and closes
// the run. Whatever ends the scheduling, the workers are stopped and waited
// for, and the reporters are closed, before loop() returns or raises.
#include <signal.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "engine.hpp"

namespace engine {

namespace {

bool is_interrupt(py::error_already_set& e) { return e.matches(PyExc_KeyboardInterrupt); }

// The copies that test copies stand for in the run's count: each repetition
// is one (a test repeated 0 times is not run).
py::object repetitions(py::handle tests) {
    py::object total = py::int_(0);
    py::int_ zero(0);
    for (py::handle test : tests) {
        py::object times = test.attr("repeated");
        if (compare(times, zero, Py_GT))
            total = tessaly::steal(PyNumber_Add(total.ptr(), times.ptr()));
    }
    return total;
}

// How long the workers are waited for after a stop: at most kJoinWait, and
// after a second interrupt kGrace more, for the workers whose sessions are
// gone to write their last records. The steps of the run's end are bounded
// the same way: not at all until the run is told to stop, then kJoinWait,
// and kGrace after a second interrupt.
constexpr double kJoinWait = 30.0;
constexpr double kGrace = 3.0;
// How often a wait of the run's end looks at the interrupts noted meanwhile.
constexpr double kLook = 0.05;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// How long a hurried run's end gives the stop of a thread it left behind to
// reach that thread's own code.
constexpr double kLanding = 1.0;
// The end sequence's steps run on threads of their own (end_step), each
// bounded as the workers' wait is once the run stops.
constexpr int kEndSteps = 3;
// After a lone termination request or hang-up the run is due to have ended
// once every bound of its orderly end has passed: the wait for the workers
// and their grace, the steps of its end, the wait for the reporters, and
// the wait for the cleanup of the tests it gave up (the stop's landing and
// the cleanup itself, see wait_for_cleanup).
constexpr double kLoneBound =
    kJoinWait + kGrace + kEndSteps * kJoinWait + kReporterWait + kGrace + kJoinWait;
// Longer than any orderly step holds the interpreter in one C call (a
// large report's serialisation, a slow regular expression): a run held
// that long on end, once due, is ended from outside.
constexpr double kHeldBound = 10.0;

// While this is a list, the entry script notes an interrupt in it (its
// signal number) instead of raising: what the run entry is doing then
// (stopping workers, ending the run) is not cut short, and its waits give
// way to the noted ones (take_interrupts). None: an interrupt raises.
// A list there already is kept: the entry script starts one when an
// interrupt raises, so that one coming before the run entry has taken it
// is noted, not raised inside the unwinding.
void defer_interrupts(const Globals& g) {
    if (!py::isinstance<py::list>(g["_DEFERRED_INTERRUPTS"]))
        g.module().attr("_DEFERRED_INTERRUPTS") = py::list();
}

void allow_interrupts(const Globals& g) { g.module().attr("_DEFERRED_INTERRUPTS") = py::none(); }

// How many interrupts were noted since interrupts were deferred.
size_t noted_interrupts(const Globals& g) {
    py::object noted = g["_DEFERRED_INTERRUPTS"];
    return py::isinstance<py::list>(noted) ? py::len(noted) : 0;
}

bool interrupt_noted(const Globals& g) { return noted_interrupts(g) > 0; }

// Whether a listed worker still runs. The interpreter's own answer is not
// enough: an interrupt raised inside is_alive() or join() marks a thread
// that still runs as ended. A worker of ours says when its run() returned.
bool running(py::handle worker) {
    if (truth(worker.attr("is_alive")())) return true;
    py::object ran = tessaly::attr_or(worker, worker_field::ran, py::none());
    return !ran.is_none() && truth(worker.attr("ident")) && !truth(ran);
}

struct Run {
    explicit Run(Globals globals) : g(std::move(globals)) {}
    Globals g;
    py::list process, test_table, test_list;
    py::dict status;
    py::object count = py::int_(0);
    py::object trigger, report;
    size_t idx = 0;
    bool started = true;
    // The interrupts that raised: the one that ended the scheduling, and
    // one that ended the wait for the workers. Those noted since are in
    // the entry's list (noted_interrupts).
    size_t raised = 0;
    bool said = false;     // the stop is told
    bool stopping = false;  // told to stop once: the end's steps are bounded
    bool hurried = false;   // told twice: they get a short grace
    py::object told;  // the reporter call last told as not returning
    // The threads left behind (workers given up, end steps not waited for),
    // stopped in their own code; and of them the workers, each with the
    // test it was given up in, whose cleanup the run's end waits for.
    py::list left;
    std::vector<std::pair<py::object, py::object>> cleaning;
    // The switch interval before the stop; None until the run stops.
    py::object switching = py::none();

    py::object threads() const { return g["CONFIG"].attr("THREADS"); }
    py::object use_thred() const { return g["thread_counter"].attr("use_thred"); }
    void count_status(py::handle name) {
        py::object key = py::reinterpret_borrow<py::object>(name);
        status[key] = py::int_(status.contains(key) ? py::int_(status[key]) + py::int_(1)
                                                    : py::int_(1));
    }
};

void set_process_counter(Run& run) {
    run.g["loop"].attr("process_counter") = py::int_(py::len(run.process));
}

void prepare_browsers(Run& run) {
    const Globals& g = run.g;
    py::list sets;
    for (py::handle test : run.test_list) sets.append(test.attr("browser"));
    py::object names = g["reduce"](py::module_::import("operator").attr("or_"), sets, py::set());
    for (py::handle name : names) g["WebBrowser"].attr("get_browser")(name).attr("make_service")();
}

// Start branch: the entry at idx gets its worker.
void start_next(Run& run) {
    const Globals& g = run.g;
    py::object test = run.test_list[run.idx];
    py::list unbox = test.attr("unboxing")();
    py::object worker;
    if (!truth(test.attr("single_thread"))) {
        if (py::len(unbox) == 0) {
            // Nothing to run it in (no configured browser for its parameter
            // sets): the entry leaves the run list as skipped.
            run.test_list.attr("pop")(run.idx);
            run.count_status(g["TEST_STATUS"].attr("SKIPPED"));
            return;
        }
        for (py::handle copy : py::iter(unbox)) run.test_list.insert(run.idx, copy);
        run.test_list.attr("pop")(run.idx + py::len(unbox));
        py::list one;
        one.append(run.test_list[run.idx]);
        worker = g["TestThread"](one, run.trigger);
    } else {
        worker = g["TestThread"](unbox, run.trigger);
    }
    py::object copies = repetitions(worker.attr("_tests"));
    // Listed, and the entry reached, before the worker starts: an interrupt
    // during the start or the pause finds the worker, which ends the copies
    // it has not begun, and does not count or end them again as unreached.
    run.process.append(worker);
    run.use_thred().attr("add")(worker.attr("name"));
    run.count = tessaly::steal(PyNumber_Add(run.count.ptr(), copies.ptr()));
    run.idx += 1;
    worker.attr("start")();
    if (run.started) {
        g["time"].attr("sleep")(g["CONFIG"].attr("DELAY_THREADS"));
        run.started = !py::int_(py::len(run.process)).equal(run.threads());
    }
}

void harvest_worker(Run& run, py::handle worker) {
    for (py::handle row : worker.attr("get_test_table")()) run.test_table.append(row);
    for (py::handle s : worker.attr("status")) run.count_status(s);
    run.use_thred().attr("discard")(worker.attr("name"));
}

// Harvest branch: the workers that have ended, the last listed first. When
// none has ended, waits (briefly) for one to end instead of spinning.
void harvest(Run& run) {
    py::object done = run.g["_WORKER_DONE"];
    done.attr("clear")();
    std::vector<size_t> ended;
    for (size_t i = 0; i < py::len(run.process); ++i)
        if (!running(run.process[i])) ended.push_back(i);
    if (ended.empty()) {
        done.attr("wait")(0.05);
        return;
    }
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
        harvest_worker(run, run.process[*it]);
        run.process.attr("pop")(*it);
    }
}

void schedule(Run& run) {
    while (py::len(run.process) > 0 || run.idx < py::len(run.test_list)) {
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        tell_stuck_reporter(run.g, run.report, run.told);
        py::object counter = run.g["loop"].attr("process_counter");
        if (compare(counter, run.threads(), Py_LT) && py::len(run.test_list) > run.idx)
            start_next(run);
        else
            harvest(run);
        set_process_counter(run);
    }
}

// After an interrupt: every listed worker is told to stop, also one whose
// start the interrupt met (it ends as soon as it runs). The workers end
// their tests themselves; they are harvested once they have ended
// (harvest_stopped).
void stop_workers(Run& run) {
    for (py::handle worker : py::iter(run.process)) {
        auto ignored = caught([&] { worker.attr("stop")(); });
    }
}

// After an interrupt the count still holds every copy of the run list: the
// entries no worker reached count by their copies as well (an entry whose
// expansion fails counts once per repetition), and each of their
// repetitions ends STOPPED with its row and its events, in the order the
// run would have started them (the copies of an entry that is not
// single-thread last first). No session is taken for them.
void end_unreached_entries(Run& run) {
    const Globals& g = run.g;
    py::int_ one(1);
    for (size_t i = run.idx; i < py::len(run.test_list); ++i) {
        py::object entry = run.test_list[i];
        py::list copies;
        auto failure = caught([&] {
            copies = py::list(entry.attr("unboxing")());
            if (!truth(entry.attr("single_thread"))) copies.attr("reverse")();
        });
        if (failure) {
            copies = py::list();
            copies.append(entry);
        }
        run.count = tessaly::steal(PyNumber_Add(run.count.ptr(), repetitions(copies).ptr()));
        for (py::handle item : copies) {
            py::object copy = py::reinterpret_borrow<py::object>(item);
            py::object repeated = py::int_(0);
            while (compare(repeated, copy.attr("repeated"), Py_LT)) {
                run.count_status(end_unreached(g, copy, run.trigger, repeated, run.test_table));
                repeated = tessaly::steal(PyNumber_Add(repeated.ptr(), one.ptr()));
            }
        }
    }
}

// A thread the run no longer waits for is stopped inside its own code,
// once: what its code does then (its finally blocks, its __exit__) it does
// to its end, but it no longer sleeps or spins there.
bool leave_behind(Run& run, py::handle thread) {
    if (!running(thread)) return false;
    end_own_code(run.g, thread);
    run.left.append(thread);
    return true;
}

// The test a worker given up was in: its attempt under way, else its
// thread's name.
py::object given_up_in(py::handle worker) {
    py::object on = tessaly::attr_or(worker, worker_field::on, py::none());
    if (py::isinstance<py::tuple>(on) && py::len(on) > 1)
        return py::str(py::reinterpret_borrow<py::tuple>(on)[1]);
    return py::str(worker.attr("name"));
}

// After the wait: the workers that have ended are harvested as usual, rows
// and statuses as they wrote them; one that never started, or is still
// running, counts the copies it has ended and, as STOPPED, the attempt it
// is on and every repetition it has not begun, each ended with its row and
// stop_test (give_up). Then the entries no worker reached.
void harvest_stopped(Run& run) {
    const Globals& g = run.g;
    for (py::handle worker : py::iter(run.process)) {
        if (!running(worker) && truth(worker.attr("ident"))) {
            harvest_worker(run, worker);
            continue;
        }
        py::object counted = py::make_tuple(g["TEST_STATUS"].attr("STOPPED"));
        auto failure = caught([&] { counted = worker.attr("give_up")(); });
        if (failure) write_error(g, tessaly::format_exc(*failure));
        if (leave_behind(run, worker)) {
            py::object test = py::str("?");
            auto unnamed = caught([&] { test = given_up_in(worker); });
            run.cleaning.emplace_back(py::reinterpret_borrow<py::object>(worker), test);
        }
        for (py::handle s : counted) run.count_status(s);
        for (py::handle row : worker.attr("get_test_table")()) run.test_table.append(row);
    }
    run.process = py::list();
    end_unreached_entries(run);
}

// Waits, bounded, for the listed workers to end: no worker is left inside
// the modules when loop() returns. A second interrupt ends the wait: the
// workers then get a short grace, and one still inside a tester's own code
// (a long sleep, a busy loop) is left to be counted STOPPED. Two signals
// that came before the interpreter's handler ran are one to the handler;
// the hook counts both (`until_second`: the wait ends on the second).
bool wait_for_workers(Run& run, double seconds, bool until_second = false) {
    const Globals& g = run.g;
    double step = py::float_(g["CONFIG"].attr("WAIT_FREQUENCY")).cast<double>();
    tessaly::Poll poll(seconds);
    try {
        for (py::handle worker : py::iter(run.process)) {
            if (!truth(worker.attr("ident"))) continue;  // never started
            while (running(worker) && !poll.expired()) {
                if (until_second && stop_signals_seen() >= 2) return false;
                tell_stuck_reporter(g, run.report, run.told);
                poll.pause(poll.left(step));
            }
        }
    } catch (py::error_already_set& e) {
        if (!is_interrupt(e)) throw;
        run.raised += 1;
        return false;
    }
    return true;
}

// A second interrupt, noted while the workers were told to stop or met
// in the wait, ends the wait; the workers then get their grace.
void join_workers(Run& run) {
    if (!interrupt_noted(run.g)) {
        allow_interrupts(run.g);
        bool waited = wait_for_workers(run, kJoinWait, true);
        defer_interrupts(run.g);
        if (waited) return;
    }
    wait_for_workers(run, kGrace);
}

// A stop that the reader of the output began, by closing its pipe, says
// so: nobody pressed Ctrl+C. One that a program sent (a CI time-out,
// `timeout`, a closed terminal) is told by its signal: no Ctrl+C is at hand
// there.
const char* stopping_notice(bool closed, int signum) {
    if (closed) return "tessaly: вывод прогона закрыт; прогон останавливается";
    switch (signum) {
    case SIGTERM:
        return "tessaly: прогон останавливается по сигналу SIGTERM; повторный сигнал остановит "
               "его сразу";
    case SIGHUP:
        return "tessaly: прогон останавливается по сигналу SIGHUP; повторный сигнал остановит "
               "его сразу";
    default:
        return "tessaly: прогон останавливается; повторное Ctrl+C остановит его сразу";
    }
}

// Said once, when the run is first told to stop: a run whose workers sit
// in a tester's own code, or whose end hangs, may take a while.
void say_stopping(Run& run) {
    if (run.said) return;
    run.said = true;
    // From the stop on the main thread's turns come quickly, however many
    // threads spin in their own code.
    auto unchanged = caught([&] { run.switching = hand_over_often(run.g); });
    // A run whose interpreter was held has had it told by the watch.
    if (!claim_stop_notice()) return;
    auto ignored = caught([&] {
        py::object out = run.g["sys"].attr("stdout");
        bool closed = truth(tessaly::attr_or(out, "closed_pipe", py::bool_(false)));
        py::object print = tessaly::builtin("print");
        print(py::str(stopping_notice(closed, first_stop_signal())),
              py::arg("file") = run.g["sys"].attr("stderr"),
              py::arg("flush") = true);
    });
}

// The interrupts the run has had so far: the first stops it, and is told;
// a second hurries its end.
void take_interrupts(Run& run) {
    size_t seen = std::max<size_t>(run.raised + noted_interrupts(run.g), stop_signals_seen());
    if (seen >= 1) {
        run.stopping = true;
        say_stopping(run);
    }
    if (seen >= 2) run.hurried = true;
}

// Waits for `thread` to end: at most `seconds`, and no longer than the
// interrupts that come meanwhile allow. True when it has ended.
bool wait_for_thread(Run& run, py::handle thread, double seconds) {
    tessaly::Poll poll(seconds);
    double bound = kUnbounded;
    for (;;) {
        take_interrupts(run);
        tell_stuck_reporter(run.g, run.report, run.told);
        double allowed = run.hurried ? kGrace : run.stopping ? kJoinWait : kUnbounded;
        if (allowed < bound) {
            bound = allowed;
            if (poll.left(kUnbounded) > bound) poll.restart(bound);
        }
        if (!truth(thread.attr("is_alive")())) return true;
        if (poll.expired()) return false;
        thread.attr("join")(poll.left(kLook));
    }
}

// One step of the run's end, on a thread of its own while the main thread
// waits for it, so that one that hangs is left behind once the interrupts
// allow no more (a daemon thread: the end of the process takes it). What
// the step raises is its own: an error of the Exception family is kept as
// the run's first, anything else leaves the end sequence.
void end_step(Run& run, std::optional<py::error_already_set>& first, py::str what,
              std::function<void()> body) {
    const Globals& g = run.g;
    auto failure = std::make_shared<std::optional<py::error_already_set>>();
    py::cpp_function step([g, body, failure] { *failure = caught_from_extension(g, body, false); });
    py::object thread;
    auto unstarted = caught([&] {
        thread = g["threading"].attr("Thread")(py::arg("target") = step,
                                               py::arg("name") = py::str("end"),
                                               py::arg("daemon") = true);
        thread.attr("start")();
    });
    if (unstarted) {
        step();  // no thread to be had: run here, as it comes
    } else if (!wait_for_thread(run, thread, kUnbounded)) {
        note_on_stderr(g, format("прогон завершён, не дождавшись: %s", py::make_tuple(what)));
        leave_behind(run, thread);
        return;
    }
    if (!*failure) return;
    if (!(*failure)->matches(PyExc_Exception)) throw std::move(**failure);
    if (!first) first = std::move(*failure);
}

void tell_left_reporter(Run& run) {
    auto ignored = caught([&] {
        py::object call = tessaly::attr_or(run.report, "_in_call", py::none());
        if (!py::isinstance<py::tuple>(call) || py::len(call) != 3) return;
        py::tuple named = py::reinterpret_borrow<py::tuple>(call);
        py::object reporter = py::type::handle_of(named[0]).attr("__name__");
        py::str what = compare(named[1], py::str("close"), Py_EQ)
                           ? format("закрытие отчёта %s", py::make_tuple(reporter))
                           : format("%s() отчёта %s", py::make_tuple(named[1], reporter));
        note_on_stderr(run.g, format("прогон завершён, не дождавшись: %s", py::make_tuple(what)));
    });
}

// The end sequence: each step runs whatever the one before it did; the first
// error is raised once the reporters have had their time to finish. Until
// the run is told to stop, each step is waited for as long as it takes.
void finish(Run& run, std::optional<py::error_already_set>& first) {
    const Globals& g = run.g;
    py::object trigger = run.trigger, report = run.report;
    // A trigger that fails to close leaves the run's result as it is. An
    // interrupt is only noted by now: a KeyboardInterrupt here is the
    // trigger's own failure, as any other it raises.
    py::object trigger_class = py::type::handle_of(trigger).attr("__name__");
    end_step(run, first, format("закрытие триггера %s", py::make_tuple(trigger_class)),
             [g, trigger] { close_extension(g, trigger, "триггера", false); });
    end_step(run, first, py::str("остановка отчётов"), [report] { report.attr("stop")(); });
    end_step(run, first, py::str("закрытие браузеров"),
             [g] { g["BrowserManager"].attr("exit")(); });
    // The reporters' last events and close(), bounded in time; a reporter
    // that has not returned from one of them is named. One that a stop
    // leaves inside a call is named as the trigger is: its report may lack
    // what it had not written yet.
    bool ended = wait_for_thread(run, report, kReporterWait);
    tell_stuck_reporter(g, report, run.told);
    if (!ended && run.stopping) tell_left_reporter(run);
}

// The cleanup of the tests whose workers the run gave up (the finally
// blocks, __exit__ and async cleanup the stop set going) runs while the
// run ends, and is then waited for as a step of the end is: up to kJoinWait,
// and kGrace once a second interrupt has come. A worker still in it after
// that is left, told in one line. One the stop has not reached within
// kGrace (kLanding once a second interrupt has come) sits in a call that
// does not come back to Python (a long sleep): it has no cleanup under
// way, and is not waited for.
void wait_for_cleanup(Run& run) {
    const Globals& g = run.g;
    tessaly::Poll landing(run.hurried ? kLanding : kGrace);
    for (auto& [thread, test] : run.cleaning) {
        while (running(thread) && run_stop(thread) == RunStop::on_its_way &&
               !landing.expired()) {
            take_interrupts(run);
            landing.pause(landing.left(kLook));
        }
    }
    std::vector<std::pair<py::object, py::object>> cleaning;
    for (auto& [thread, test] : run.cleaning)
        if (running(thread) && run_stop(thread) == RunStop::taken)
            cleaning.emplace_back(thread, test);
    auto named = [&cleaning] {
        py::list names;
        for (auto& [thread, test] : cleaning)
            if (running(thread)) names.append(test);
        return py::str(", ").attr("join")(names);
    };
    if (cleaning.empty()) return;
    note_on_stderr(g, format("прогон ждёт, пока остановленные тесты завершат очистку: %s",
                             py::make_tuple(named())));
    tessaly::Poll poll(kJoinWait);
    double bound = kJoinWait;
    for (auto& [thread, test] : cleaning) {
        for (;;) {
            take_interrupts(run);
            if (run.hurried && bound > kGrace) {
                bound = kGrace;
                if (poll.left(kUnbounded) > bound) poll.restart(bound);
            }
            if (!running(thread) || poll.expired()) break;
            thread.attr("join")(poll.left(kLook));
        }
    }
    py::str left = named();
    if (truth(left))
        note_on_stderr(g, format("прогон завершён, не дождавшись: очистка тестов %s",
                                 py::make_tuple(left)));
}

// The run's trigger. One that cannot be made, whatever its construction
// raised (sys.exit() too), is an error of the run's configuration that
// names it; a name that is not registered says so itself.
py::object make_trigger(const Globals& g) {
    py::object name = g["CONFIG"].attr("TRIGGER");
    py::object made;
    auto failure =
        caught_from_extension(g, [&] { made = g["BaseTrigger"].attr("get_trigger")(name); }, true);
    if (!failure) return made;
    if (failure->matches(g["TestConfigError"])) throw std::move(*failure);
    tessaly::raise_error(g, "TestConfigError",
                         format("Не удалось создать триггер %s: %s",
                                py::make_tuple(name, with_class(failure->value()))));
}

// A worker count beyond what the name source counts is refused before
// anything starts, in the configuration's own words.
void check_threads(const Globals& g) {
    py::object threads = g["CONFIG"].attr("THREADS");
    int overflow = 0;
    PyLong_AsLongAndOverflow(threads.ptr(), &overflow);
    if (PyErr_Occurred()) throw py::error_already_set();
    if (overflow)
        tessaly::raise_instance(g["ParameterError"],
                                format("Не валидное значение %s парамера THREADS",
                                       py::make_tuple(threads)));
}

// Every member of TEST_STATUS counts from 0, in its order; it yields the
// pairs (name, status).
void count_from_zero(Run& run) {
    for (py::handle pair : run.g["TEST_STATUS"]) {
        if (!PyTuple_Check(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2)
            tessaly::raise_builtin(PyExc_TypeError,
                                   format("TEST_STATUS yields pairs (name, status), got %r",
                                          py::make_tuple(pair)));
        run.status[py::reinterpret_borrow<py::tuple>(pair)[1]] = py::int_(0);
    }
}

// However loop() ends, it gives the interpreter back as it found it: the
// switch interval it had, no watch of the stop signals of its own, and the
// hook telling nothing.
struct RunScope {
    Run& run;
    explicit RunScope(Run& r) : run(r) { watch_run_stops(run.g); }
    ~RunScope() {
        tell_stops(false);
        if (!run.switching.is_none()) {
            auto ignored = caught([&] { run.g["sys"].attr("setswitchinterval")(run.switching); });
        }
        end_watching_stops();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

py::object run_loop(const Globals& g) {
    count_stops_anew();
    check_threads(g);
    g["_reset_run_state"]();
    allow_interrupts(g);
    Run run(g);
    // The entry script's handlers are in place: the hook goes under them.
    RunScope scope(run);
    count_from_zero(run);

    run.trigger = make_trigger(g);
    try {
        run.report = g["ReportsThread"]();
    } catch (py::error_already_set&) {
        close_extension(g, run.trigger, "триггера", true);
        throw;
    }
    run.report.attr("start")();
    try {
        run.test_list = g["TEST"].attr("list_test")();
        prepare_browsers(run);
        g["BrowserManager"].attr("start")();
    } catch (py::error_already_set&) {
        // The trigger and the reporters are closed before the error leaves:
        // no reporter thread is left waiting on the queue.
        close_extension(g, run.trigger, "триггера", true);
        auto ignored = caught([&] {
            run.report.attr("stop")();
            run.report.attr("join")(10.0);
        });
        throw;
    }

    std::optional<py::error_already_set> first;
    // From here a stop signal stops the run: it is told, the interpreter
    // held or not.
    tell_stops(true);
    try {
        schedule(run);
    } catch (py::error_already_set& e) {
        // Nothing of the stop is cut short: a second interrupt is noted,
        // and only the wait for the workers gives way to it.
        defer_interrupts(g);
        if (is_interrupt(e)) {
            run.raised = 1;
            take_interrupts(run);
        } else {
            first = std::move(e);
        }
        stop_workers(run);
        join_workers(run);
        harvest_stopped(run);
    }
    // An interrupt now is noted: the end sequence's waits take it.
    if (!interrupt_noted(g)) defer_interrupts(g);
    set_process_counter(run);
    finish(run, first);
    wait_for_cleanup(run);
    if (first) throw std::move(*first);
    return py::make_tuple(run.count, run.status, run.test_table);
}

}  // namespace

void bind_run_entry_globals(ModuleInit& init, const Globals& g) {
    init.bind("_WORKER_DONE", g["threading"].attr("Event")());
    init.bind("_DEFERRED_INTERRUPTS", py::none());
    bind_given_up(init, g);
    // The entry script watches the stop signals while it loads the test
    // files too: one whose loading holds the interpreter is ended as well.
    init.def_fn("_watch_stops", [g]() { watch_run_stops(g); });
    init.def_fn("_end_watch_stops", []() { end_watching_stops(); });
    // The interpreter runs the handlers of signals that wait together in
    // the order of their numbers: the hook knows the order they came in.
    init.def_fn("_first_ending_signal", []() { return first_ending_signal(); });
}

py::object run_loop_entry(const Globals& g) { return run_loop(g); }

namespace {

// A line as standard error takes it: in its encoding, in letters it can
// show (an output guarded by the entry script says which).
std::string stderr_line(const Globals& g, const char* text) {
    std::string line = std::string(text) + "\n";
    auto ignored = caught([&] {
        py::object err = g["sys"].attr("stderr");
        py::object encoding = tessaly::attr_or(err, "encoding", py::none());
        if (encoding.is_none()) return;
        py::object shown = py::str(line);
        py::object legible = tessaly::attr_or(err, "legible", py::none());
        if (!legible.is_none()) shown = legible(shown);
        line = py::bytes(shown.attr("encode")(encoding, "replace")).cast<std::string>();
    });
    return line;
}

}  // namespace

void watch_run_stops(const Globals& g) {
    set_stop_lines(stderr_line(g, stopping_notice(false, SIGINT)),
                   stderr_line(g, stopping_notice(false, SIGTERM)),
                   stderr_line(g, stopping_notice(false, SIGHUP)),
                   stderr_line(g, "tessaly: прогон не удалось завершить по порядку: интерпретатор "
                                  "не освобождается; процесс завершён без итогов"));
    watch_stops(kLoneBound, kHeldBound);
}

}  // namespace engine
