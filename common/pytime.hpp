// Clocks and sleeping through the interpreter's `time` module: the GIL is
// released while a worker sleeps, and an interrupt reaches the main thread.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

void sleep(double seconds);
// Waits `seconds` (the interpreter's sleep and its errors for anything that
// is no finite non-negative number). In a worker thread that carries a stop
// event (`_stop_event`) the wait ends as soon as the worker is told to stop;
// true then.
bool sleep_unless_stopped(py::handle seconds);
double monotonic();   // deadlines
double wall_time();   // time stamps and measured durations

// The one polling wait of the system: whatever asks again until an answer
// comes keeps its deadline here and pauses through it, so every such wait
// ends on a stop (a worker told to stop; an interrupt of the main thread).
//
//   tessaly::Poll poll(timeout);
//   while (!answered() && !poll.expired())
//       if (!poll.pause(frequency)) break;  // told to stop
class Poll {
public:
    explicit Poll(double seconds) { restart(seconds); }
    // On a module's own clock (its `time.monotonic`, which a test may
    // replace): the deadline is `clock() + seconds` as the interpreter adds
    // them, with its errors for what is no number.
    Poll(py::object clock, py::handle seconds);
    // The deadline `seconds` from now.
    void restart(double seconds);
    bool expired() const;
    // Seconds to the deadline, never below 0; `most` at most.
    double left(double most) const;
    // Pauses `seconds` (the interpreter's errors for what is no finite
    // non-negative number); false when the worker was told to stop meanwhile,
    // and the wait ends.
    bool pause(py::handle seconds) const;
    bool pause(double seconds) const;

private:
    double now() const;

    py::object clock_;  // null: the interpreter's monotonic clock
    double deadline_ = 0.0;
};

}  // namespace tessaly
