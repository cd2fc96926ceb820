// An iterator object that stands in for a Python generator: `__next__` calls
// a C++ step function, which returns the next value or throws
// py::stop_iteration when done. Once done, it stays done.
//
//   return tessaly::make_iterator([state = ...]() mutable -> py::object {...});
//
// Call `tessaly::register_iterator(init.module)` in the exec step of every
// module that hands such iterators out.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

struct CppIterator {
    std::function<py::object()> step;
    bool done = false;
    py::object next();
};

void register_iterator(py::handle module);
py::object make_iterator(std::function<py::object()> step);

}  // namespace tessaly
