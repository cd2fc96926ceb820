// A module's namespace read when an operation runs: names bound at import
// (collaborators from other modules, registries, settings) can be replaced
// afterwards by an extension or a test, and the operation sees the
// replacement. Every module takes its Globals from the module object its
// exec step was given, never by name through sys.modules, so a second
// module object reads its own names.
//
//   tessaly::Globals g = tessaly::Globals::of(init.module);   // in the exec step
//   g["get_api_json"](url, timeout);                          // at call time
//
// The functions a module binds keep their Globals, and the module's
// namespace keeps those functions: Globals holds the module by a weak
// reference, so that ring holds nothing the garbage collector cannot see
// and a dropped module object is freed. A function used after its module is
// gone raises ReferenceError.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

class Globals {
public:
    static Globals of(py::handle module);

    // The name's value; a name that is not bound raises the interpreter's
    // AttributeError for a module ("module 'x' has no attribute 'y'").
    py::object operator[](const char* name) const;
    // The name's value, or a null object when it is not bound (yet); an
    // error of the look-up itself passes.
    py::object get(const char* name) const;
    bool has(const char* name) const { return static_cast<bool>(get(name)); }
    // The value of a name that must hold a dict (a registry read through the
    // dict API): it is the module's own object, never a copy, so what is
    // added to it stays; another kind of object bound there is refused with
    // a TypeError that names it.
    py::dict dict_at(const char* name) const;
    // The same for a list.
    py::list list_at(const char* name) const;
    // The module's namespace.
    py::dict dict() const;
    // The module object itself; ReferenceError once it is gone.
    py::object module() const;

private:
    // The name's value when `check` accepts it, else the TypeError.
    py::object checked_at(const char* name, int (*check)(PyObject*), const char* kind) const;

    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tessaly
