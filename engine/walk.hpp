// The walks of the test runner are written as C++ coroutines and handed out
// as the module kit's generator objects (common/generator.hpp). A walk
//   WALK_YIELD(action);          hands one action to the consumer;
//   WALK_DELEGATE(walk);         passes on, in place, every action of another
//                                iterable (a nested walk), as `yield from`
//                                does: next, send, throw and close reach it.
// A walk that the consumer drops runs nothing more: its frame is destroyed.
//
// The garbage collector cannot see into a coroutine's frame: a walk takes
// its Python parameters as borrowed handles, and the generator that drives
// it holds them (walk_over), so a cycle through a walk's `self` is freed.
// What the frame makes on its way is its own and unseen.
#pragma once
#include <coroutine>
#include <utility>

#include "engine.hpp"

namespace engine {

// Both carry a new reference as a bare pointer: the co_yield expression
// then holds no temporary with a destructor across the suspension, where
// g++ 12 may run such destructors twice. Use WALK_YIELD / WALK_DELEGATE.
struct Yield {
    PyObject* ref;
};
struct Delegate {
    PyObject* ref;
};

#define WALK_YIELD(expr)                                        \
    do {                                                        \
        ::pybind11::object walk_value_ = (expr);                \
        co_yield ::engine::Yield{walk_value_.release().ptr()};  \
    } while (0)
#define WALK_DELEGATE(expr)                                      \
    do {                                                         \
        ::pybind11::object walk_value_ = (expr);                 \
        co_yield ::engine::Delegate{walk_value_.release().ptr()}; \
    } while (0)

class Walk {
public:
    struct promise_type {
        py::object value;
        bool delegate = false;

        Walk get_return_object() {
            return Walk(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Nothing runs before the consumer first asks.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(Yield y) {
            value = py::reinterpret_steal<py::object>(y.ref);
            delegate = false;
            return {};
        }
        std::suspend_always yield_value(Delegate d) {
            value = py::reinterpret_steal<py::object>(d.ref);
            delegate = true;
            return {};
        }
        void return_void() {}
        // The error leaves resume() as it is (a thread's forced unwind too).
        void unhandled_exception() { throw; }
    };

    explicit Walk(std::coroutine_handle<promise_type> h) : h_(h) {}
    Walk(Walk&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Walk& operator=(Walk&&) = delete;
    Walk(const Walk&) = delete;
    ~Walk() {
        if (h_) h_.destroy();
    }

    std::coroutine_handle<promise_type> handle() const { return h_; }

private:
    std::coroutine_handle<promise_type> h_;
};

// The generator object that drives the walk; it holds `held`, which the
// walk borrows from.
py::object as_generator(Walk walk, py::object held);

// The walk `make(handles...)` made over `objects`, which its generator
// holds: `make` is given one borrowed handle per object, in order.
template <typename Make, typename... Objects>
py::object walk_over(Make&& make, Objects&&... objects) {
    py::tuple held = py::make_tuple(std::forward<Objects>(objects)...);
    auto at = [&held](size_t i) { return py::handle(PyTuple_GET_ITEM(held.ptr(), i)); };
    Walk walk = [&]<size_t... I>(std::index_sequence<I...>) {
        return make(at(I)...);
    }(std::index_sequence_for<Objects...>{});
    return as_generator(std::move(walk), std::move(held));
}

}  // namespace engine
