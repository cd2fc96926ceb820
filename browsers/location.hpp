// Element location, windows, frames, geometry, cleaning and downloads of the
// Browser session: the module functions and the member adders of these files.
#pragma once
#include "browsers.hpp"

namespace browsers {

// ---- small helpers (location_support.cpp) ----

// tmpl % (value,): one placeholder filled with the value, a tuple included.
py::str fill(const char* tmpl, py::handle value);
bool is_instance(py::handle obj, py::handle cls);
bool is_list_or_tuple(py::handle obj);
// none_abs(wait_timeout, CONFIG.WAIT_TIMEOUT).
py::object wait_seconds(const Globals& g, py::handle wait_timeout);
// WebDriverWait(root, timeout, CONFIG.WAIT_FREQUENCY).
py::object make_wait(const Globals& g, py::handle root, py::handle timeout);
// value == 0 by the interpreter's comparison (0, 0.0 and False).
bool equals_zero(py::handle value);
// Distinct elements, first seen first, as a tuple (by the client's equality).
py::tuple distinct(py::handle elements);

// ---- module functions ----
py::object get_locator(const Globals& g, py::object selector, py::object browser);
py::object wait_all_elements_located(const Globals& g, py::object locator, py::object idx);
py::object wait_element(const Globals& g, py::object el, py::object enabled, py::object displayed);
py::object value_in_element(const Globals& g, py::object el, py::object text);
py::object wait_element_properti(py::object el, py::object attr, py::object properti);
py::object default_properti(py::object el);
py::object get_property_method(py::object properti);

// Binders of the module functions above, one line each in the module's order.
void bind_get_locator(tessaly::ModuleInit& init, const Globals& g);
void bind_value_in_element(tessaly::ModuleInit& init, const Globals& g);
void bind_wait_element_properti(tessaly::ModuleInit& init, const Globals& g);
void bind_wait_element(tessaly::ModuleInit& init, const Globals& g);
void bind_wait_all_elements_located(tessaly::ModuleInit& init, const Globals& g);
void bind_default_properti(tessaly::ModuleInit& init, const Globals& g);
void bind_get_property_method(tessaly::ModuleInit& init, const Globals& g);

// ---- members of Browser, one adder per concern ----
void add_geometry_members(ClassBuilder& b, const Globals& g);     // rect, set_rect
void add_composite_members(ClassBuilder& b, const Globals& g);    // composite_selector
void add_search_members(ClassBuilder& b, const Globals& g);       // get_elements, get_element
void add_absence_members(ClassBuilder& b, const Globals& g);      // is_not_element
void add_frames_members(ClassBuilder& b, const Globals& g);       // frame
void add_windows_members(ClassBuilder& b, const Globals& g);      // new_window, window, close_window
void add_downloads_members(ClassBuilder& b, const Globals& g);    // get_download_file, download_md5, download_size
void add_properties_members(ClassBuilder& b, const Globals& g);   // element_properti, elements_properti
void add_cleaning_members(ClassBuilder& b, const Globals& g);     // vacuum

}  // namespace browsers
