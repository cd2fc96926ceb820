// A generator written in C++: one Python type with `__next__`, `send`,
// `throw`, `close`, `__iter__` and `__await__`, which stands in for the
// generators and coroutines a module hands out.
//
// The generator calls its step function each time it is resumed. The step
// sees how it was resumed (`Signal`): a plain next, a value sent in, an
// exception thrown in, or the GeneratorExit of close(). It
//   - returns the next value (the generator is suspended again);
//   - finishes by throwing py::stop_iteration, or by `tessaly::finish(result)`
//     (StopIteration(result), the value of an `await` or `yield from`);
//   - passes a thrown exception on with `signal.raise()`, or raises any other
//     error; the generator is then finished and the error passes out.
// A generator thrown into or closed before its first step never runs it, as
// an interpreter generator would not. Once finished, the step (and what it
// captured) is released.
//
// Python objects the step needs are best handed over as `held` (a tuple, a
// dict, or one object): the generator owns them, shows them to the garbage
// collector and gives them to every step. What the step function captures
// itself is invisible to the collector, so a cycle through such a capture is
// never freed, unless `visit` shows it: it is called with the collector's
// visitproc and argument and visits every Python reference the captures
// hold (Py_VISIT), while the generator lives.
//
//   return tessaly::make_generator(
//       [](py::handle held, const tessaly::Signal& s) -> py::object {
//           if (s.thrown()) s.raise();
//           ...
//       },
//       py::make_tuple(cls));
//
// The type is registered once per module library, on first use, so a module
// whose import failed imports again.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

enum class Resume { next, send, throw_in, close };

struct Signal {
    Resume how;
    // send: the value sent; throw_in: the exception instance; close: a
    // GeneratorExit instance; next: None.
    py::object value;

    bool thrown() const { return how == Resume::throw_in || how == Resume::close; }
    // Raise the thrown exception (throw_in, close) as it came in.
    [[noreturn]] void raise() const;
};

using GeneratorStep = std::function<py::object(py::handle held, const Signal& signal)>;
using GeneratorVisit = std::function<int(visitproc visit, void* arg)>;

// The generator's messages: a coroutine refuses to run again once finished
// ("cannot reuse already awaited coroutine"), a generator stays finished.
enum class Flavour { generator, coroutine };

py::object make_generator(GeneratorStep step, py::object held = py::none(),
                          Flavour flavour = Flavour::generator, GeneratorVisit visit = nullptr);

// Finish the running step with a result: StopIteration(result).
[[noreturn]] void finish(py::handle result);

// Registers the generator type once (make_generator does it on first use);
// safe to call from any module's exec step, any number of times.
void register_generator_type();

}  // namespace tessaly
