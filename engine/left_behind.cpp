// The threads a stopped run leaves behind: a worker it gives up, a step of
// its end it stops waiting for. One that sits or spins in a tester's own
// code (a long sleep, a busy loop) is stopped there, once, by an exception
// raised inside that code; the system's own code it runs (a session's start
// and close, a record) is never cut by it. From the stop on the interpreter
// changes hands often, so that the main thread's turns come quickly however
// many threads still run.
#include "engine.hpp"
#include "interp.hpp"

namespace engine {

namespace {

// How often the threads take turns once the run is stopping: often enough
// that the main thread waits little for each of its turns.
constexpr double kStoppingSwitch = 0.0001;

// On the thread object: how deep the thread is in a tester's own code, and
// the run's stop of it: none yet, owed (raised as the thread next enters
// its own code), or sent (raised, or on its way into that code).
constexpr const char* kDepth = "_own_code";
constexpr const char* kStop = "_run_stop";
constexpr const char* kOwed = "owed";
constexpr const char* kSent = "sent";

py::object this_thread(const Globals& g) { return g["threading"].attr("current_thread")(); }

int depth_of(py::handle thread) {
    return tessaly::attr_or(thread, kDepth, py::int_(0)).cast<int>();
}

bool stop_is(py::handle thread, const char* state) {
    return compare(tessaly::attr_or(thread, kStop, py::none()), py::str(state), Py_EQ);
}

// The stop sent while the thread was inside its own code that has not been
// raised there by the time it leaves that code is taken back before the
// system's code goes on, and owed instead. It is still pending only if the
// next Python call raises it: then that call takes it.
void take_back(const Globals& g, py::handle thread) {
    try {
        this_thread(g);
    } catch (py::error_already_set& e) {
        if (!e.matches(g["_GivenUp"])) throw;
        thread.attr(kStop) = py::str(kOwed);
    }
}

// A stretch of a tester's own code in the current thread.
class OwnCode {
public:
    explicit OwnCode(const Globals& g) : g_(g), thread_(this_thread(g)) {
        if (stop_is(thread_, kOwed)) {
            // Stopped while in the system's code: the stop lands here, as
            // though the tester's code had raised it at once.
            thread_.attr(kStop) = py::str(kSent);
            PyErr_SetNone(g["_GivenUp"].ptr());
            throw py::error_already_set();
        }
        thread_.attr(kDepth) = py::int_(depth_of(thread_) + 1);
    }
    ~OwnCode() {
        // What the tester's code raised passes on unchanged.
        tessaly::KeptError kept;
        try {
            int depth = depth_of(thread_) - 1;
            thread_.attr(kDepth) = py::int_(depth);
            if (depth == 0 && stop_is(thread_, kSent)) take_back(g_, thread_);
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable(thread_);
        } catch (...) {
        }
    }
    OwnCode(const OwnCode&) = delete;
    OwnCode& operator=(const OwnCode&) = delete;

private:
    const Globals& g_;
    py::object thread_;
};

}  // namespace

void bind_given_up(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "_GivenUp");
    b.base(PyExc_BaseException);
    b.doc("Raised inside a thread that a stopped run has left behind, to end its own code.");
    init.bind("_GivenUp", b.build());
}

py::object own_code(const Globals& g, const std::function<py::object()>& call) {
    OwnCode inside(g);
    return call();
}

void end_own_code(const Globals& g, py::handle thread) {
    auto ignored = caught([&] {
        if (!truth(thread.attr("is_alive")())) return;
        py::object ident = thread.attr("ident");
        if (ident.is_none()) return;
        // The stop reaches a thread once: its cleanup then runs to its end.
        if (!tessaly::attr_or(thread, kStop, py::none()).is_none()) return;
        if (depth_of(thread) == 0) {
            thread.attr(kStop) = py::str(kOwed);
            return;
        }
        thread.attr(kStop) = py::str(kSent);
        PyThreadState_SetAsyncExc(ident.cast<unsigned long>(), g["_GivenUp"].ptr());
    });
}

RunStop run_stop(py::handle thread) {
    if (stop_is(thread, kOwed)) return RunStop::owed;
    if (!stop_is(thread, kSent)) return RunStop::none;
    py::object ident = thread.attr("ident");
    if (ident.is_none()) return RunStop::none;
    switch (tessaly::interp::async_exc_pending(ident.cast<unsigned long>())) {
        case 1: return RunStop::on_its_way;
        case 0: return RunStop::taken;
        default: return RunStop::none;
    }
}

bool is_run_stop(const Globals& g, py::error_already_set& e) {
    if (!e.matches(g["_GivenUp"])) return false;
    return !tessaly::attr_or(this_thread(g), kStop, py::none()).is_none();
}

py::object hand_over_often(const Globals& g) {
    py::object sys = g["sys"];
    py::object before = sys.attr("getswitchinterval")();
    if (py::float_(before).cast<double>() > kStoppingSwitch)
        sys.attr("setswitchinterval")(kStoppingSwitch);
    return before;
}

}  // namespace engine
