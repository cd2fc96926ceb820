// Shared between the files of the browsers module: the session class
// `Browser`, its cookie record, the selector language and the waits.
//
// `Browser` is one class whose members come from several files: browser.cpp
// makes one ClassBuilder and calls the adders of the concern files in the
// order of the class body (a file whose members stand in several places of
// the body has one adder per place). A new concern is a new file, its adder
// declared here and one call in browser.cpp.
#pragma once
#include <cstddef>
#include <utility>

#include "common.hpp"

namespace browsers {

namespace py = pybind11;

using tessaly::ClassBuilder;
using tessaly::Globals;
using tessaly::ModuleInit;

// ---- raising ----

// An error object raised as it is (its context kept).
[[noreturn]] void raise_object(py::handle error);
// cls(*args) raised as it is: an error class that takes two arguments (a
// message and a traceback text, a message and a value) keeps both.
[[noreturn]] void raise_args(py::handle cls, py::tuple args);
// The same while `handled` is being dealt with: it becomes the new error's
// __context__, as a raise inside an except block gives in Python.
[[noreturn]] void raise_args_from(py::handle cls, py::tuple args, py::error_already_set& handled);
// True when `e` matches `classes` the way an except clause does (a class or a
// tuple of classes; the empty tuple matches nothing).
bool matches(py::error_already_set& e, py::handle classes);

// ---- addresses ----

// The address with its "user[:password]@" removed, alone or inside a text:
// the one rule of every module.
using tessaly::strip_user_info;
using tessaly::strip_user_info_in_text;
// The address as the session gives it (page_state.cpp): without a user and
// password, without the slash that ends its path (one in a query or a
// fragment stays), the empty text for a blank page.
py::object shown_url(py::object url);
// A dialog met where the page is read (page_state.cpp): the page read's
// FatalError, raised from the driver's refusal `e`, whatever read met it.
[[noreturn]] void raise_dialog_open(const Globals& g, py::error_already_set& e);
// A wait or a fallback that takes a driver's refusal for "not yet" calls this
// first: a dialog's refusal ends it as that failure. The driver dismissed
// the dialog as it refused, and the next try would pass without it.
void no_dialog_ridden_out(const Globals& g, py::error_already_set& e);

// ---- the cookie record: cookie_record.cpp ----
py::object make_cookies_class(ModuleInit& init, const Globals& g);

// ---- selector language: selectors.cpp ----
py::tuple make_html_tags();
py::object is_css(const Globals& g, py::handle selector);
py::tuple sep_idx_selector(py::handle selector);
py::tuple get_str_locator(const Globals& g, py::handle selector);
// get_str_locator of a step searched inside an element: the XPaths the
// language makes of a text (text::, pht::, a bare text) are relative to that
// element; an XPath the tester wrote is taken as written.
py::tuple get_step_locator(const Globals& g, py::handle selector);
// An XPath string literal that stands for `text` exactly, whatever quotes it holds.
py::str xpath_literal(py::handle text);

// ---- wait primitives: waits.cpp ----
py::object abs_or_default(py::handle value, py::handle default_value);
py::object probe(const Globals& g, py::object call, py::object ignored,
                 py::object wait_timeout = py::none(), py::object frequency = py::none(),
                 py::object post_call = py::none());
// probe for an interaction that ends within its wait: no try starts after
// a try refused past the deadline, and the refusals end as a time-out whose
// text is the first line of the last one. No unconditional try at the end.
py::object probe_within(const Globals& g, py::object call, py::object ignored,
                        py::object wait_timeout, py::object post_call);
py::list poll_until_all(const Globals& g, py::object driver, py::object call_list,
                        py::object timeout, py::object frequency, py::object ignored);

// ---- windows: windows.cpp ----
// The handles of windows that have closed (CLOSE, or the page itself) left
// out of `_handles`, and the session in the most recently used window of
// the rest; with no window left at all, ActionError. A window the driver
// has, where the session lists none open any more, becomes the session's.
void leave_windows_the_page_closed(const Globals& g, py::object self, py::handle closed);
// The session's current window gone (closed by its page after the action
// that was made there): left as above; false when it is still open.
bool leave_current_window_if_closed(const Globals& g, py::object self);
// The row of an action after which the session left a window its page closed.
extern const char* const kWindowClosed;

// ---- the driver's script time-out, set only when it changes (or `always`,
//      as after a failed script, whose driver may be in any state):
//      driver_timeouts.cpp ----
void set_script_timeout(py::handle driver, py::handle seconds, bool always = false);

// ---- module functions of element location, bound in their fixed order by
//      location_functions.cpp ----
void bind_location_functions(ModuleInit& init, const Globals& g);
void bind_abs_or_default(ModuleInit& init, const Globals& g);          // waits.cpp
void bind_is_css(ModuleInit& init, const Globals& g);            // selectors.cpp
void bind_sep_idx_selector(ModuleInit& init, const Globals& g);  // selectors.cpp
void bind_get_str_locator(ModuleInit& init, const Globals& g);   // selectors.cpp
void bind_probe(ModuleInit& init, const Globals& g);             // waits.cpp
void bind_poll_until_all(ModuleInit& init, const Globals& g);    // waits.cpp

// ---- the session class: browser.cpp ----
py::object make_browser_class(ModuleInit& init, const Globals& g);

// Members of Browser, by concern file.
void add_session_members(ClassBuilder& b, const Globals& g);  // session.cpp
void add_window_state_members(ClassBuilder& b, const Globals& g);  // session.cpp
void add_history_members(ClassBuilder& b, const Globals& g);  // session.cpp
void add_identity_members(ClassBuilder& b, const Globals& g);  // session.cpp
void add_truth_members(ClassBuilder& b, const Globals& g);  // session.cpp
void add_closing_members(ClassBuilder& b, const Globals& g);  // closing.cpp
void add_exit_members(ClassBuilder& b, const Globals& g);  // closing.cpp
void add_force_close_members(ClassBuilder& b, const Globals& g);  // closing.cpp
void add_log_members(ClassBuilder& b, const Globals& g);  // diagnostics.cpp
void add_screenshot_members(ClassBuilder& b, const Globals& g);  // diagnostics.cpp
void add_cookie_members(ClassBuilder& b, const Globals& g);  // cookies.cpp
void add_navigation_members(ClassBuilder& b, const Globals& g);  // navigation.cpp
void add_status_members(ClassBuilder& b, const Globals& g);  // navigation.cpp
void add_page_members(ClassBuilder& b, const Globals& g);  // page_state.cpp
void add_script_members(ClassBuilder& b, const Globals& g);  // scripts.cpp
void add_click_members(ClassBuilder& b, const Globals& g);  // click.cpp
void add_focus_scroll_members(ClassBuilder& b, const Globals& g);  // focus_scroll.cpp
void add_value_input_members(ClassBuilder& b, const Globals& g);  // value_input.cpp
void add_form_clearing_members(ClassBuilder& b, const Globals& g);  // form_clearing.cpp
void add_attributes_upload_members(ClassBuilder& b, const Globals& g);  // attributes_upload.cpp
void add_keys_members(ClassBuilder& b, const Globals& g);  // keys.cpp
void add_mouse_menu_members(ClassBuilder& b, const Globals& g);  // mouse_menu.cpp
void add_hover_members(ClassBuilder& b, const Globals& g);  // hover.cpp
void add_drag_drop_members(ClassBuilder& b, const Globals& g);  // drag_drop.cpp

// The page script of the status check (status_script.cpp, plain C++).
extern const char kStatusScript[];
extern const std::size_t kStatusScriptLength;

}  // namespace browsers
