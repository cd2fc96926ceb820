// An awaitable that runs a C++ body when it is first driven, the way a
// coroutine without a suspension point does: creating it runs nothing;
// `await`, asyncio.run and send(None) run the body and finish with its
// result. collections.abc.Coroutine recognises it (send, throw, close,
// __await__), so asyncio accepts it where a coroutine is expected.
//
//   return tessaly::make_awaitable([self]() -> py::object { ...; return py::none(); });
//
// Call `tessaly::register_awaitable(init.module)` in the exec step of every
// module that hands such objects out.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

struct CppAwaitable {
    std::function<py::object()> body;
    bool done = false;
    py::object send(py::handle value);
};

void register_awaitable(py::handle module);
py::object make_awaitable(std::function<py::object()> body);

}  // namespace tessaly
