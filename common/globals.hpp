// A module's namespace read when an operation runs: names bound at import
// (collaborators from other modules, registries) can be replaced afterwards
// by an extension or a test, and the operation sees the replacement.
//
//   tessaly::Globals g = tessaly::Globals::of(init.module);
//   g["get_api_json"](url, timeout);
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

struct Globals {
    py::dict dict;

    static Globals of(py::handle module) {
        return Globals{py::reinterpret_borrow<py::dict>(PyModule_GetDict(module.ptr()))};
    }
    py::object operator[](const char* name) const { return dict[name]; }
};

}  // namespace tessaly
