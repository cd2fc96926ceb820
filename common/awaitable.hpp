// An awaitable that runs a C++ body when it is first driven, the way a
// coroutine without a suspension point does: creating it runs nothing;
// `await`, asyncio.run and send(None) run the body and finish with its
// result. It is a tessaly generator (generator.hpp) of the coroutine kind,
// so collections.abc.Coroutine recognises it (send, throw, close, __await__)
// and asyncio accepts it where a coroutine is expected.
//
// The Python objects the body needs are handed over as `held`, as for a
// generator: the awaitable owns them and shows them to the garbage
// collector, so a cycle through them is freed. The body itself captures no
// Python object.
//
//   return tessaly::make_awaitable(
//       [](py::handle self) -> py::object { ...; return py::none(); }, self);
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

#include "generator.hpp"

namespace tessaly {

namespace py = pybind11;

using AwaitableBody = std::function<py::object(py::handle held)>;

py::object make_awaitable(AwaitableBody body, py::object held = py::none());

}  // namespace tessaly
