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

}  // namespace tessaly
