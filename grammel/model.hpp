// What the files of the test model (tests, bodies, scripts, steps) share:
// small helpers over Python objects and the class makers that bind_tests,
// bind_scripts and bind_steps put together.
#pragma once
#include "common.hpp"
#include "language_helpers.hpp"
#include "support.hpp"

namespace grammel {

namespace py = pybind11;

// The text of a value, lower-cased and stripped at both ends.
py::object lower_strip(py::handle key);

// A new dictionary of keyword attributes, keys lower-cased and stripped, in
// the order given; of two keys that normalise alike the later value wins.
py::dict normalised_keywords(py::handle kwargs);

// The one shared string of a literal name, for names that every test, copy
// or step stores as a dictionary key.
py::str shared_text(const char* text);

// The text of a fresh version 4 UUID.
py::str new_uuid();

// The namespace of a class for a named copy of it: every entry but the
// instance-dict and weak-reference descriptors, which belong to the class
// they were made for (a copied one breaks vars() and deep copies).
py::dict copy_namespace(py::handle cls);

// type.__new__(meta, name, bases, ns): the class itself, without running the
// metaclass's own __new__ again.
py::object type_new(py::handle meta, py::handle name, py::handle bases, py::handle ns);

// A bare instance of cls (object.__new__), no field set yet.
py::object bare_instance(py::handle cls);

// A new shallow copy of the object's attribute dictionary _args.
py::dict copy_args(py::handle self);

// Truth of the "fatality" attribute when given; else the configured
// TEST_FATALITY.
py::object fatality_of(py::handle self);

// set_file_info with the properties filename and lineno, as tests and
// scripts keep their source position.
void add_source_position(ClassBuilder& b);

// fmt % value, with the interpreter's formatting.
py::object percent(const char* fmt, py::handle value);

// The warning statement put at the head of a body for attributes that are
// unknown or of a wrong type.
py::object make_warning(py::handle text);

// The metaclass tests of the body walk.
bool is_script_object(py::handle obj);   // an instance of a script class
bool is_step_object(py::handle obj);     // an instance of a step class
bool is_test_object(py::handle obj);     // an instance of a test class

// The walk of a body, shared by ScriptIterator and the step's weight.
py::list resolve_body(py::handle script, py::handle scope_uuid);
// The sum of the lengths of what a body walker (a ScriptIterator) gives, an
// item without a length counting `fallback`, at most the largest size; the
// steps that texts open are weighed by their items without being made.
Py_ssize_t walker_weight(py::handle walker, Py_ssize_t fallback);
// Hands scope_uuid to the items of a body that take one.
void hand_scope_uuid(py::handle items, py::handle scope_uuid);

// Class makers, in the order the module defines the classes.
py::object make_tessaly(tessaly::ModuleInit& init);
py::object make_script_iterator(tessaly::ModuleInit& init);
void add_test_settings(ClassBuilder& b);  // test_settings.cpp
void add_test_status(ClassBuilder& b);    // status.cpp
py::object make_test(tessaly::ModuleInit& init, py::handle tessaly_meta);

}  // namespace grammel
