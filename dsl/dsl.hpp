// Shared between the files of the command module: the constructor table every
// command class is built from, the kit of small operations the commands use,
// and one maker per class.
#pragma once
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common.hpp"

namespace dsl {

namespace py = pybind11;

using tessaly::ClassBuilder;
using tessaly::Globals;
using tessaly::ModuleInit;
using tessaly::truth;

// ---- the module's state (module.cpp) ----

// What the module keeps in the module object for its busy paths: grammel's
// ShadowPath, taken at import beside grammel's names but bound under no name
// (the namespace holds the names it takes from grammel as they are given).
struct Kit {
    py::object shadow_path;
    int traverse(visitproc visit, void* arg) {
        Py_VISIT(shadow_path.ptr());
        return 0;
    }
    void clear() { shadow_path = py::object(); }
};

// The module's ShadowPath class.
py::object shadow_path_class(const Globals& g);

// ---- constructors (signature.cpp) ----

// A parameter's default as the constructor keeps it: in C++, since the
// constructor is made at import and holds no Python object. A new object of
// the value is made for each call that takes it.
using Default = std::variant<std::nullptr_t, bool, long long, double, std::string>;

// One constructor parameter: its name, the attribute that keeps it (empty:
// not kept as such), whether it is required, collects the remaining
// positional arguments, or is converted to a float when the object is built.
struct Param {
    std::string name;
    std::string attr;
    std::optional<Default> deflt;  // none: required (or variadic)
    bool variadic = false;
    bool to_float = false;
};
Param required(const char* name, const char* attr = nullptr);
// `deflt`: None, a truth value, an integer, a float or a text.
Param optional(const char* name, py::object deflt, const char* attr = nullptr);
Param variadic(const char* name, const char* attr = nullptr);
// `timeout` kept as a float in `attr`.
Param wait(const char* attr, double deflt = 0.0);

// The values bound to the parameters, in parameter order (after float
// conversion; a variadic parameter holds its tuple).
using Bound = std::vector<py::object>;
// What a constructor sets besides the kept parameters.
using Extras = std::function<void(py::handle self, const Bound& values)>;

// Gives the class an __init__ that binds its arguments as the interpreter
// binds them to a signature of these parameters (a parameter after a
// variadic one by keyword only), refusing a wrong call with TypeError before
// anything is stored; then keeps each parameter in its attribute and runs
// `extras`.
void add_constructor(ClassBuilder& b, std::string cls, std::vector<Param> params,
                     Extras extras = {});

// ---- the commands' kit (support.cpp) ----

// A class of the module derived from WebDSL alone.
ClassBuilder command(ModuleInit& init, const Globals& g, const char* name);

// apply(value, browser) of the language core, read at call time.
py::object resolve(const Globals& g, py::handle value, py::handle browser);
// Resolves the attribute in place: self.<attr> = apply(self.<attr>, browser).
py::object resolve_attr(const Globals& g, py::handle self, const char* attr, py::handle browser);
// The same for a selector attribute: a shadow pointer in it (alone, or in a
// list or set of selectors) finds its element within the command's own wait,
// self._wait_timeout.
py::object resolve_selector(const Globals& g, py::handle self, const char* attr, py::handle browser);
// A shadow pointer with a path: its call finds the one element at the end
// of the path, and fails where the path matches several.
bool path_pointer(const Globals& g, py::handle written);
// A composite of two or more steps holding an element pointer as a step is
// refused at once, with the refusal the session gives such a step: its
// search would first call the pointer, then take the refusal of every try
// for a step that finds nothing.
void refuse_pointer_steps(const Globals& g, py::handle written);
// The selector of a command that reads every element its selector matches:
// a shadow pointer with a path is searched as the path of its resolved
// items (a ShadowPath: every element the last step matches inside every
// parent) and stays unbound in `attr`; anything else, a composite refused
// as refuse_pointer_steps says, is resolved in place as resolve_selector does.
py::object every_match_selector(const Globals& g, py::handle self, const char* attr,
                                py::handle browser);
// Each attribute resolved in place, in the order given; a selector (an
// attribute named "_selector...") as resolve_selector resolves it.
void resolve_attrs(const Globals& g, py::handle self, std::initializer_list<const char*> attrs,
                   py::handle browser);
py::object config(const Globals& g, const char* name);
using tessaly::printable;
py::tuple pair(const char* label, py::handle value);
// The float attribute when it is not zero, else the configuration item.
py::object wait_or_config(const Globals& g, py::handle self, const char* attr,
                          const char* item);
// A URL as shown: its user:password@ removed (texts only).
py::object shown_url(py::handle url);
[[noreturn]] void raise_failed(const Globals& g, py::handle message);

// Labels and the attributes they show, in order.
using Labels = std::vector<std::pair<const char*, const char*>>;
// [(label, self.<attr>), ...]
py::list labelled(py::handle self, const Labels& labels);
// "<name>(<inner>)"
py::str call_form(const char* name, py::handle inner);
// "<name>(<repr of self.<attr>>, ...)", the attributes in order.
py::str args_form(py::handle self, const char* name, const std::vector<const char*>& attrs);

// Methods bound with the names the command protocol uses.
using Getter = py::object (*)(const Globals&, py::object self);
using Call = py::object (*)(const Globals&, py::object self, py::object browser);
void add_method(ClassBuilder& b, const Globals& g, const char* name, Getter fn);
void add_call(ClassBuilder& b, const Globals& g, Call fn);
// A call that asks the session for `method()` and nothing else.
template <const char* method>
py::object ask_browser(const Globals&, py::object, py::object browser) {
    browser.attr(method)();
    return py::none();
}
// __repr__ giving a constant text.
void add_constant_repr(ClassBuilder& b, const char* text);
// __repr__ giving args_form(self, name, attrs).
void add_args_repr(ClassBuilder& b, const char* name, std::vector<const char*> attrs);
// debug_data(): labelled(self, labels).
void add_debug(ClassBuilder& b, Labels labels);
// timeout(): the stored `<attr>` unchanged.
void add_stored_wait(ClassBuilder& b, const char* attr = "_wait_timeout");
// get_data(): the stored `_data`.
void add_kept_data(ClassBuilder& b);
// The weight: weigh_selector(self.<attr>, w, self.timeout()), as a length.
py::object selector_weight(const Globals& g, py::handle self, const char* attr, int w);
void add_selector_weight(ClassBuilder& b, const Globals& g, const char* attr, int w);

// The ready getters shared by all workers keep `_data` once per thread: the
// value a worker's call stored is the one its next read gives, whatever the
// other workers store meanwhile. `init_thread_data` sets the value every
// thread reads before its first call.
void add_thread_data(ClassBuilder& b);
void init_thread_data(py::handle self, py::object initial);

// ---- the makers of the command classes, each in the file of its family ----
using MakeClass = py::object(ModuleInit& init, const Globals& g);
// navigation.cpp
MakeClass make_url, make_refresh, make_back_page, make_forward_page, make_new_window, make_new_tab;
// script.cpp
MakeClass make_js;
// windows.cpp
MakeClass make_window, make_close, make_maximize, make_minimize, make_geometry;
// getters.cpp
MakeClass make_time, make_date, make_page_url, make_page_title, make_page_source;
// screenshot.cpp
MakeClass make_screenshot;
// cookies.cpp
MakeClass make_set_cookie, make_del_cookie, make_cookies;
// storage.cpp
MakeClass make_set_storage, make_get_storage, make_del_storage, make_storage_keys;
// download.cpp
MakeClass make_check_download;
// input.cpp
MakeClass make_data, make_data_attr, make_key, make_clear;
// mouse.cpp
MakeClass make_click, make_double_click, make_mouse_menu, make_hover;
// drag.cpp
MakeClass make_dnd, make_offset_dnd;
// upload.cpp
MakeClass make_upload;
// scroll.cpp
MakeClass make_scroll;
// frame.cpp
MakeClass make_frame;
// element_geometry.cpp
MakeClass make_pos_x, make_pos_y, make_width, make_height;
// presence.cpp
MakeClass make_count, make_one, make_not;

// The element-collection classes LazyAll, ExpAll, ALL, LazyAny, ExpAny, ANY,
// bound in that order (collections.cpp).
void bind_collections(ModuleInit& init, const Globals& g);

}  // namespace dsl
