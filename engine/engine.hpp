// Shared between the files of the run engine module.
#pragma once
#include <functional>
#include <string>
#include <optional>
#include <span>

#include "common.hpp"

namespace engine {

namespace py = pybind11;

using tessaly::ClassBuilder;
using tessaly::Globals;
using tessaly::ModuleInit;
// The interpreter's truth test (an error of __bool__ passes on),
// isinstance() and rich comparison (`compare(a, b, Py_LT)`: a < b).
using tessaly::compare;
using tessaly::is_instance;
using tessaly::truth;

// ---- helpers: present, format (walk_kit.cpp); errors caught (caught_errors.cpp) ----

// Whether something is there: a node of a check (grammel's Expression, as
// the module bound it; it has no truth) always is.
bool present(const Globals& g, py::handle value);

// "template" % args with the interpreter's formatting.
py::str format(const char* tmpl, py::tuple args);

// Runs `body`; an exception of the `Exception` family that leaves it is
// returned, caught. Interrupts and exit requests pass on.
std::optional<py::error_already_set> caught(const std::function<void()>& body);

// The same for the code of a trigger or reporter extension: whatever it
// raises, SystemExit too, is returned caught. When `interrupts_pass`, a
// KeyboardInterrupt that the run's signal handler raised (the user's
// Ctrl-C) passes on; one the extension raised itself is its own error.
std::optional<py::error_already_set> caught_from_extension(const Globals& g,
                                                       const std::function<void()>& body,
                                                       bool interrupts_pass);

// Whether the entry script's signal handler has raised an interrupt since
// the run entry last let interrupts raise.
bool interrupt_signalled(const Globals& g);

// An error's text (its message: one text, also for an error raised with
// several arguments); a placeholder when its str() fails.
py::str error_text(py::handle error);
// An error's class and text ("ValueError: reason"); the class alone when
// the error has no text.
py::str with_class(py::handle error);

// A text on standard error (print's line); one that cannot be written is
// lost, nothing more.
void write_error(const Globals& g, py::handle text);
// One line on standard error, after the system's name.
void note_on_stderr(const Globals& g, py::handle text);
// The same line in debug mode (-d) only: something a maintainer needs to
// see happened, which the run itself shows nowhere.
void debug_note(const Globals& g, py::handle text);

// Closes a trigger or reporter; a failure is told in one line and the run
// goes on.
void close_extension(const Globals& g, py::handle extension, const char* kind,
                     bool interrupts_pass);

// The traceback text of an exception object (as traceback.format_exc()
// gives it while that exception is handled).
py::str traceback_of(py::handle exc);

// ---- module state and the run entry (module_state.cpp) ----
void bind_loop(ModuleInit& init, const Globals& g);
void bind_run_state_reset(ModuleInit& init, const Globals& g);
// Registers the count of running workers (loop.process_counter) with navicor.
void register_worker_count(ModuleInit& init, const Globals& g);

// ---- the run entry's scheduling (run_entry.cpp) ----
void bind_run_entry_globals(ModuleInit& init, const Globals& g);
py::object run_loop_entry(const Globals& g);

// How long the main thread waits for a lock that a worker holds: a worker
// holds one only to change a state and queue what goes with the change.
constexpr double kLockWait = 5.0;

// A lock held for a scope. The main thread waits for it at most kLockWait
// (then the scope runs without it: `held` says so); any other thread waits
// until it is free. The wait lets the other threads run.
class Hold {
public:
    Hold(const Globals& g, py::handle lock);
    ~Hold() noexcept(false);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return held_; }

private:
    py::object lock_;
    bool held_ = false;
};

// ---- the threads a stopped run leaves behind (left_behind.cpp) ----
// _GivenUp: what is raised inside such a thread.
void bind_given_up(ModuleInit& init, const Globals& g);
// Runs `call`, a tester's own code (a step's action, a trigger's hook or
// method, a getter the tester wrote), in the current thread: the only code
// in which the run's stop of a thread it leaves behind is raised.
py::object own_code(const Globals& g, const std::function<py::object()>& call);
// Stops `thread` (a threading.Thread), once: _GivenUp is raised inside the
// tester's own code it runs, at once or as soon as it enters such code;
// nothing for one that has ended or was stopped so before.
void end_own_code(const Globals& g, py::handle thread);
// Where the run's stop of `thread` is: none sent; owed (the thread was in
// the system's code); on its way into its own code (which may sit in a call
// that does not come back to Python, a long sleep); taken there: the thread
// runs what its code does then.
enum class RunStop { none, owed, on_its_way, taken };
RunStop run_stop(py::handle thread);
// Whether `e` is the stop the run raised in the current thread (not one a
// tester's code raised itself).
bool is_run_stop(const Globals& g, py::error_already_set& e);
// From now on the threads take turns often; gives the switch interval
// that was in force.
py::object hand_over_often(const Globals& g);

// ---- the last resort of a stopped run (last_resort.cpp) ----
// Hooks the stop signals that have a handler of the interpreter's (again,
// when a handler was set since) and watches, from a thread of its own,
// until as many end_watching_stops() have come as watch_stops(): once a
// second signal has come, or `lone_bound` seconds after a lone termination
// request or hang-up, a run whose interpreter no thread could take for
// `held_bound` seconds on end is ended with one line, the tracebacks of its
// threads and the signal's status.
void watch_stops(double lone_bound, double held_bound);
void end_watching_stops();
// The lines the watch writes, in the bytes standard error takes: the stop
// told for each of SIGINT, SIGTERM, SIGHUP, and the line of a run ended
// from outside. Each ends with a line break.
void set_stop_lines(const std::string& interrupt, const std::string& termination,
                    const std::string& hang_up, const std::string& unended);
// While on, the watch tells the first stop signal when the run has not
// told it within a moment.
void tell_stops(bool on);
// True once, for whoever tells the stop first (the watch or the run).
bool claim_stop_notice();
// The first stop signal the hook saw; 0 for none.
int first_stop_signal();
// How many stop signals the hook has seen.
int stop_signals_seen();
// The first termination request or hang-up the hook saw, in the order
// they came; 0 for none, or when one of each came at once.
int first_ending_signal();
// Forgets the stops seen so far: those of an earlier run in the process.
void count_stops_anew();
// The run's bounds for the above, with its stop lines made; what loop()
// and the entry script's `_watch_stops()` start.
void watch_run_stops(const Globals& g);

// ---- the test runner (runner.cpp, walks.cpp) ----

// The state of an Engine, in its instance dictionary. The fate of the
// attempt it runs: announced once ("start" or "sub_test"), ended once (its
// stop_test), whoever ends it; it changes, and its events are queued, under
// the fate lock only. Every event of the attempt passes that gate.
namespace engine_field {
inline constexpr const char* test = "_test";
inline constexpr const char* trigger = "_trigger";
inline constexpr const char* stop = "_stop";  // told to end its walk
inline constexpr const char* script = "_script";
inline constexpr const char* step = "_step";
inline constexpr const char* browser = "_browser";
inline constexpr const char* attempt = "_attempt";
inline constexpr const char* repeated = "_repeated";
inline constexpr const char* fate = "_fate";          // an EngineFate, as an int
inline constexpr const char* ended_as = "_ended_as";  // the status its stop_test gave
inline constexpr const char* fate_lock = "_fate_lock";
// The worker has taken the session back: the main thread leaves it alone.
inline constexpr const char* session_back = "_session_back";
}  // namespace engine_field

enum class EngineFate : int { pending = 0, announced = 1, ended = 2 };

// The state of a TestThread, in its instance dictionary. The ledger (rows,
// statuses, the attempt under way, given up) changes under the rows lock;
// nothing is made under it.
namespace worker_field {
inline constexpr const char* tests = "_tests";
inline constexpr const char* trigger = "_trigger";
inline constexpr const char* machine = "_mashine";  // the engine of the attempt under way
inline constexpr const char* stop = "_stop_proc";   // told to stop
inline constexpr const char* stop_event = "_stop_event";
inline constexpr const char* statuses = "_tst_status";
inline constexpr const char* rows = "_test_table";
inline constexpr const char* ran = "_ran";  // run() has returned
// The attempt under way (an OnAttempt tuple), None between repetitions.
inline constexpr const char* on = "_on";
inline constexpr const char* given_up = "_given_up";
inline constexpr const char* rows_lock = "_rows_lock";
}  // namespace worker_field

// Whether the worker running this code has been told to stop.
bool worker_told_to_stop(const Globals& g);
// Whether the engine `self` is to end its attempt: its own stop, or its
// worker's (which may come before the worker names the engine).
bool halted(const Globals& g, py::handle self);
void bind_engine(ModuleInit& init, const Globals& g);
void add_walks(ClassBuilder& b, const Globals& g);

// ---- the worker (worker.cpp) ----
void bind_test_thread(ModuleInit& init, const Globals& g);
// A repetition of a copy that a stop kept any worker from beginning, ended
// from outside a worker: STOPPED through an engine of its own (its start and
// its stop_test; no session is taken), and its row appended to `rows`. Gives
// the status it counts with; one that cannot be ended is told on standard
// error and counts STOPPED all the same.
py::object end_unreached(const Globals& g, py::object test, py::object trigger,
                         py::object repeated, py::list rows);

// ---- worker names (thread_names.cpp) ----
void bind_thread_counter(ModuleInit& init, const Globals& g);

// ---- reporter thread (reporter.cpp) ----
void bind_reports_thread(ModuleInit& init, const Globals& g);
// How long the run's end waits for the reporter thread, and how long a
// reporter may stay inside one call before it is told of.
constexpr double kReporterWait = 10.0;
// Tells, in one line, of a reporter that has not returned from its call
// (an event, close()) within kReporterWait; `told` keeps the call told of
// last, so that each is told once.
void tell_stuck_reporter(const Globals& g, py::handle report, py::object& told);

// ---- browser pool (pool.cpp) ----
void bind_browser_manager(ModuleInit& init, const Globals& g);

// ---- action record ----

// The state of one record while its constructor runs; written into the
// instance dictionary, under the field names, once it is complete.
struct Record {
    explicit Record(Globals globals) : g(std::move(globals)) {}

    Globals g;
    py::object obj, browser, test, step, script, attempt, repeated, report_attr;
    bool fatality = false;

    py::object name, value, lineno, filename, current_url, page_source, page_name, description;
    // The dialog that kept the page's address from being read, named; the
    // record shows it in the address's place.
    py::object page_dialog;
    py::list message, warning_data, screenshots;
    py::list debug_data;        // frozen into `debug_frozen` at the end
    py::object debug_frozen;
    py::object obj_arg, obj_args, log_dict, cookies;
    bool is_fail = false, is_fatal = false, is_error = false, is_timeout = false,
         is_skip = false, stop_test = false, skip_test = false, skip_report = false;
    py::object is_parent;
    py::object test_scope, test_title, test_args, test_id, test_parameters, test_retries,
        parent_uuid;
    double timestamp = 0.0;
    py::object step_time, step_uuid, step_title, step_args, step_parent_id, script_id,
        script_args, browser_name, browser_version, links_dict, threading_id;
    double time = 0.0;
    py::object timeout;
    py::object test_status;

    void measure();  // time = now - timestamp
};

// What a failure of the action tells besides its message: the driver's
// session lines and stack trace under their own debug label, and the dialog
// that kept the page's address unread.
void note_failure(Record& r, py::handle error);

// One field of the record read from an object the record describes: an
// attribute, an attribute only when the object has it, or the result of
// calling the attribute. Read in the order of the table.
struct FieldRead {
    enum How { attribute, if_present, call };
    const char* name;
    py::object Record::*field;
    How how = attribute;
};
void read_fields(Record& r, py::handle source, std::span<const FieldRead> fields);
// The same fields with nothing to read them from: "" for an attribute, {}
// for a call (a mapping of arguments or links).
void empty_fields(Record& r, std::span<const FieldRead> fields);

// record.cpp
void bind_report_data(ModuleInit& init, const Globals& g);
// record_properties.cpp
void add_record_properties(ClassBuilder& b, const Globals& g);
py::object bind_test_title(ModuleInit& init, const Globals& g);
py::str warning_text(const Globals& g, py::handle warning_data);
py::str without_credentials(py::handle url);
// record_hooks.cpp: the kinds that end the action's handling (exception
// object, trigger hook, plain function); true when one of them matched.
bool run_direct_kinds(Record& r);
// A getter class is replaced by its instance; then tests, steps and unset
// values; true when one of those matched.
void run_getter_class(Record& r);
bool run_model_object(Record& r);
// record_commands.cpp: statements, commands and expressions.
void run_action(Record& r);
// The page's address and title at the action, into the record.
void read_page(Record& r);
// record_failures.cpp
void map_action_failure(Record& r, py::error_already_set& e);
void copy_action_position(Record& r);
void finish_record(Record& r);
py::object take_screenshot(Record& r);

}  // namespace engine
