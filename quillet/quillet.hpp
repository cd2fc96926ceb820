// Internal interface between the files of the enumeration module.
#pragma once
#include "common.hpp"

namespace quillet {

namespace py = pybind11;

// The module's names, read when a call runs through the module object the
// exec step was given, never held in C++: its own classes (they do not exist
// yet while the first of them is being built) and the data helpers it
// imported from the utilities module (pzUnpack, typOrPz, concat).
using tessaly::Globals;

// The interpreter's `in` and truth test.
using tessaly::contains;
using tessaly::truth;

// True when `name` is a hidden name: a text whose first character is "_".
bool hidden(py::handle name);

// True when `key` (a text after stripping) may name a member: not empty,
// not starting with a digit, not starting with "__".
bool member_name(py::handle stripped);

// Orders names under the order settings of a namespace or an update mapping:
// `order` (a list or tuple, or None), `key` (a plain function, or None) and
// `reverse`. The interpreter's stable sort decides, so equal keys keep their
// given order and keys that do not compare raise its TypeError.
py::list sort_names(py::handle names, py::handle order, py::handle key, bool reverse);

// The settings of a namespace or mapping, each only when it has its type.
struct OrderSettings {
    py::object order = py::none();
    py::object key = py::none();
    bool reverse = false;
};
OrderSettings read_settings(py::handle ns);

// What a member value becomes: a non-empty dict a nested enumeration, a plain
// function a class method, anything else itself.
py::object member_value(const Globals& g, py::handle value);

// The names of `_key` (a tuple of texts) of an enumeration class.
py::object key_of(py::handle cls);

void add_creation(tessaly::ClassBuilder& meta, const Globals& g);  // creation.cpp
void add_queries(tessaly::ClassBuilder& meta, const Globals& g);   // queries.cpp
void add_factory(tessaly::ClassBuilder& cls, const Globals& g);    // creation.cpp
void add_mutant(tessaly::ClassBuilder& meta, const Globals& g);    // mutant.cpp

}  // namespace quillet
