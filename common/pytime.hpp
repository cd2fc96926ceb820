// Clocks and sleeping through the interpreter's `time` module: the GIL is
// released while a worker sleeps, and an interrupt reaches the main thread.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

void sleep(double seconds);
double monotonic();   // deadlines
double wall_time();   // time stamps and measured durations

}  // namespace tessaly
