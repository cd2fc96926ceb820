// Shared between the files of the report module.
#pragma once
#include "common.hpp"

namespace report {

namespace py = pybind11;

using tessaly::ClassBuilder;
using tessaly::Globals;
using tessaly::ModuleInit;
using tessaly::truth;

// Registry, interface and value type (registry.cpp, base.cpp, items.cpp).
py::object make_meta_report(ModuleInit& init, const Globals& g);
py::object make_base_report(ModuleInit& init, py::handle meta);
py::object make_report_tuple(ModuleInit& init, const Globals& g);
void register_reports_item(ModuleInit& init, const Globals& g);

// The coloured, fixed-width label of a command status (status.cpp).
py::object status_color(const Globals& g, py::object status);

// The console reporter, assembled from one file per concern.
py::object make_console(ModuleInit& init, const Globals& g);
void add_buffering(ClassBuilder& b, const Globals& g);   // buffering.cpp
// A test starts: on screen when the screen is free, else held (buffering.cpp).
void register_test(py::handle self, py::object test_id);
void add_headings(ClassBuilder& b, const Globals& g);    // headings.cpp
void add_action_lines(ClassBuilder& b, const Globals& g);  // actions.cpp
void add_error_lines(ClassBuilder& b, const Globals& g);   // failures.cpp

// Small helpers of the console's methods (console.cpp).
bool equals(py::handle a, py::handle b);  // a == b, the interpreter's comparison
// A colour constant of the reporter, read through the instance so that a
// derived reporter can redefine it.
py::object colour(py::handle self, const char* name);
py::object config(const Globals& g, const char* name);
// Hands one text to the reporter's buffer entry for the record's test.
void hand_over(py::handle self, py::handle report, py::object text);
// `text` repeated `count` times (nothing for a count of 0 or less).
py::object repeat(const char* text, py::handle count);

}  // namespace report
