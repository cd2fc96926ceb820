#include "awaitable.hpp"

namespace tessaly {

namespace {

// The first resumption runs the whole body; thrown in or closed before
// that, the body never runs (the generator sees to it).
py::object run_body(const std::function<py::object()>& body, const Signal& signal) {
    if (signal.thrown()) signal.raise();
    finish(body());
}

}  // namespace

py::object make_awaitable(std::function<py::object()> body) {
    return make_generator(
        [body = std::move(body)](py::handle, const Signal& signal) { return run_body(body, signal); },
        py::none(), Flavour::coroutine);
}

void register_awaitable(py::handle) { register_generator_type(); }

}  // namespace tessaly
