#include "pytime.hpp"
#include "interp.hpp"
#include "pyops.hpp"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace tessaly {

namespace {

// A worker thread that finds the interpreter shutting down never touches it
// again: it waits here until the process ends. Taking the GIL back then would
// end the thread by unwinding it, and the objects on its C++ frames would be
// released into a finalised interpreter.
[[noreturn]] void park() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Sleeps without the GIL, looking at the interpreter's state every 50 ms.
void worker_sleep(double seconds) {
    using clock = std::chrono::steady_clock;
    auto until = clock::now() + std::chrono::duration_cast<clock::duration>(
                                    std::chrono::duration<double>(seconds));
    PyThreadState* state = PyEval_SaveThread();
    try {
        for (;;) {
            if (interp::is_finalizing()) park();
            auto left = until - clock::now();
            if (left <= clock::duration::zero()) break;
            clock::duration step = std::chrono::milliseconds(50);
            std::this_thread::sleep_for(left < step ? left : step);
        }
        if (interp::is_finalizing()) park();
        PyEval_RestoreThread(state);
    } catch (abi::__forced_unwind&) {
        // Finalisation began between the look and taking the GIL back.
        park();
    }
}

}  // namespace

void sleep(double seconds) {
    if (!(seconds > 0)) seconds = 0.0;  // negative or NaN
    if (seconds > 1e9) seconds = 1e9;  // no overflow of the clock
    // The main thread sleeps through the interpreter, so that an interrupt
    // (Ctrl+C) ends its sleep at once.
    if (interp::is_main_thread()) {
        py::module_::import("time").attr("sleep")(seconds);
        return;
    }
    worker_sleep(seconds);
}

namespace {

// The stop event of the worker running this code; None outside a worker.
py::object stop_event() {
    py::object thread = py::module_::import("threading").attr("current_thread")();
    return attr_or(thread, "_stop_event", py::none());
}

bool finite_delay(py::handle seconds, double& out) {
    if (!PyLong_Check(seconds.ptr()) && !PyFloat_Check(seconds.ptr())) return false;
    out = PyFloat_AsDouble(seconds.ptr());
    if (out == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return std::isfinite(out) && out >= 0.0;
}

}  // namespace

bool sleep_unless_stopped(py::handle seconds) {
    double delay = 0.0;
    if (!finite_delay(seconds, delay)) {
        // What time.sleep refuses, it refuses in its own words.
        py::module_::import("time").attr("sleep")(seconds);
        return false;
    }
    py::object event = stop_event();
    if (event.is_none()) {
        // Outside a worker: the sleep that keeps away from a finalising
        // interpreter.
        sleep(delay);
        return false;
    }
    double longest = py::module_::import("threading").attr("TIMEOUT_MAX").cast<double>();
    return truth(event.attr("wait")(delay < longest ? delay : longest));
}

Poll::Poll(py::object clock, py::handle seconds) : clock_(std::move(clock)) {
    py::object deadline = clock_() + py::reinterpret_borrow<py::object>(seconds);
    deadline_ = py::float_(deadline).cast<double>();
}

double Poll::now() const {
    if (!clock_) return monotonic();
    return py::float_(clock_()).cast<double>();
}

void Poll::restart(double seconds) { deadline_ = now() + seconds; }

bool Poll::expired() const { return now() >= deadline_; }

double Poll::left(double most) const {
    double rest = deadline_ - now();
    if (!(rest > 0)) return 0.0;
    return rest < most ? rest : most;
}

bool Poll::pause(py::handle seconds) const { return !sleep_unless_stopped(seconds); }

bool Poll::pause(double seconds) const { return pause(py::float_(seconds)); }

double monotonic() {
    return py::module_::import("time").attr("monotonic")().cast<double>();
}

double wall_time() {
    return py::module_::import("time").attr("time")().cast<double>();
}

}  // namespace tessaly
