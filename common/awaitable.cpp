#include "awaitable.hpp"

namespace tessaly {

namespace {

// The first resumption runs the whole body; thrown in or closed before
// that, the body never runs (the generator sees to it).
py::object run_body(const AwaitableBody& body, py::handle held, const Signal& signal) {
    if (signal.thrown()) signal.raise();
    finish(body(held));
}

}  // namespace

py::object make_awaitable(AwaitableBody body, py::object held) {
    return make_generator(
        [body = std::move(body)](py::handle held, const Signal& signal) {
            return run_body(body, held, signal);
        },
        std::move(held), Flavour::coroutine);
}

}  // namespace tessaly
