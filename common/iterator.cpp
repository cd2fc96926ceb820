/*
 * Wraps a C++ step function as a generator whose resume callback ignores sent values and raises a
 * thrown signal before stepping.
 */
#include "iterator.hpp"

namespace tessaly {

namespace {

py::object plain_step(const std::function<py::object()>& step, const Signal& signal) {
    if (signal.thrown()) signal.raise();
    return step();
}

}  // namespace

py::object make_iterator(std::function<py::object()> step) {
    return make_generator(
        [step = std::move(step)](py::handle, const Signal& signal) { return plain_step(step, signal); });
}

}  // namespace tessaly
