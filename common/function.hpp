// A module function that carries attributes of its own, as a function
// written in Python does (`engine.loop.process_counter`): a plain bound
// function (`init.def_fn`) is a builtin, which takes none.
//
//   py::object loop = tessaly::make_function(init.module, "loop",
//       [g](py::args args, py::kwargs kwargs) { return run(g, args, kwargs); });
//   loop.attr("process_counter") = py::int_(0);
//   init.bind("loop", loop);
//
// It has the `__name__`, `__qualname__` and `__module__` of a function of
// `module`, shows as `<function NAME>`, and passes every call on to `body`.
// Its type is registered once per module library, outside any module.
//
// The collector cannot see into `body`: it captures no Python object (the
// module's `Globals`, which holds its module weakly, at most). A Python
// object the function needs is given as `held`, which the collector sees,
// to a body that takes it first.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

using FunctionBody = std::function<py::object(py::args, py::kwargs)>;
using HeldFunctionBody = py::object (*)(py::handle held, py::args args, py::kwargs kwargs);

py::object make_function(py::handle module, const char* name, FunctionBody body);
py::object make_function(py::handle module, const char* name, HeldFunctionBody body,
                         py::object held);

// `fn` with `held` bound as its first argument (a bound method,
// types.MethodType): for a callable made at run time that keeps Python
// objects, which a C++ capture would hide from the garbage collector.
//
//   return tessaly::bind_held(py::cpp_function([](py::handle held, py::args args) {
//       ...
//   }), py::make_tuple(self, value));
py::object bind_held(py::handle fn, py::handle held);

}  // namespace tessaly
