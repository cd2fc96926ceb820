// The configuration module: what its files share.
#pragma once
#include "common.hpp"

namespace parameter {

namespace py = pybind11;

// The module's own namespace. Module-level names (the registries, the class
// ItemConfig, the helpers bound from other modules) are read from it at call
// time, as a function defined in the module would read its globals.
using tessaly::Globals;

// The interpreter's truth test, text conversion and `in`.
using tessaly::truth;
using tessaly::str_of;
using tessaly::contains;
// A new exception of a builtin class with one argument (a message text).
[[noreturn]] void raise_message(PyObject* exc_type, py::handle message);

// The parts of the import sequence, in the order the module runs them.
void define_value_sets(tessaly::ModuleInit& init);
void define_item_class(tessaly::ModuleInit& init, const Globals& g);
void define_store(tessaly::ModuleInit& init, const Globals& g);
void define_number_validators(tessaly::ModuleInit& init);
void define_list_codecs(tessaly::ModuleInit& init, const Globals& g);
void define_size_codecs(tessaly::ModuleInit& init);
void define_address_flag_codecs(tessaly::ModuleInit& init);
// A new anonymous deserializer that upper-cases the text form of its value.
py::object make_upper_deserializer(tessaly::ModuleInit& init);
void register_catalogue(tessaly::ModuleInit& init, const Globals& g);
void make_working_dirs(tessaly::ModuleInit& init, const Globals& g);
void set_build_values(const Globals& g);

}  // namespace parameter
