// A module's namespace read when an operation runs: names bound at import
// (collaborators from other modules, registries, settings) can be replaced
// afterwards by an extension or a test, and the operation sees the
// replacement. Every module takes its Globals from the module object its
// exec step was given, never by name through sys.modules, so a second
// module object reads its own names.
//
//   tessaly::Globals g = tessaly::Globals::of(init.module);   // in the exec step
//   g["get_api_json"](url, timeout);                          // at call time
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

struct Globals {
    py::dict dict;

    static Globals of(py::handle module) {
        PyObject* d = PyModule_GetDict(module.ptr());
        if (!d) throw py::error_already_set();
        return Globals{py::reinterpret_borrow<py::dict>(d)};
    }
    // The name's value; a name that is not bound raises the interpreter's
    // AttributeError for a module ("module 'x' has no attribute 'y'").
    py::object operator[](const char* name) const;
    // The name's value, or a null object when it is not bound (yet).
    py::object get(const char* name) const;
    bool has(const char* name) const { return static_cast<bool>(get(name)); }
};

}  // namespace tessaly
