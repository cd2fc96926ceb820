// Helpers that every file of the module shares: the module's own names looked
// up at call time (classes of other files, the names it imported), so a file
// never needs another file's C++ symbols and tests can put fakes in place.
#pragma once
#include "common.hpp"

namespace grammel {

namespace py = pybind11;

// The module object its exec step was given (never looked up by name in
// sys.modules, which a test may have patched). Set by module.cpp before any
// part is bound; the module is initialised once per process.
py::object this_module();
void capture_module(tessaly::ModuleInit& init);

// A module attribute; AttributeError when it does not exist.
py::object module_attr(const char* name);
// A module attribute, or a null object when it is not bound (yet).
py::object module_attr_or_null(const char* name);

// isinstance against a class of the module; false while that class does not
// exist, so a check can be written before the class lands.
bool is_instance_of(py::handle obj, const char* class_name);

// The store of configuration values, as the module imported it.
inline py::object config() { return module_attr("CONFIG"); }

}  // namespace grammel
