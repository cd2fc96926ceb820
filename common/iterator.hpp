// An iterator that stands in for a Python generator that never looks at what
// is sent or thrown in: `__next__` calls a C++ step function, which returns
// the next value or throws py::stop_iteration when done. Once done, it stays
// done. It is a tessaly generator (generator.hpp): send, throw and close work
// as on an interpreter generator without handlers.
//
//   return tessaly::make_iterator([state = ...]() mutable -> py::object {...});
//
// A step that captures Python objects that may refer back to the iterator
// (a class holding its own iterator) should use make_generator with `held`,
// so the garbage collector sees them.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

#include "generator.hpp"

namespace tessaly {

namespace py = pybind11;

py::object make_iterator(std::function<py::object()> step);

}  // namespace tessaly
