// Shared between the files of the command module: the constructor table every
// command class is built from, the kit of small operations the commands use,
// and one maker per class (module.cpp binds them in their order).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common.hpp"

namespace dsl {

namespace py = pybind11;

using tessaly::ClassBuilder;
using tessaly::Globals;
using tessaly::ModuleInit;
using tessaly::truth;

// ---- constructors (signature.cpp) ----

// One constructor parameter: its name, the attribute that keeps it (empty:
// not kept as such), whether it is required, collects the remaining
// positional arguments, or is converted to a float when the object is built.
struct Param {
    std::string name;
    std::string attr;
    py::object deflt;  // null: required (or variadic)
    bool variadic = false;
    bool to_float = false;
};
Param required(const char* name, const char* attr = nullptr);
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

// A class derived from WebDSL alone with only its constructor: the
// declaration of a command whose behaviour its own file adds later.
py::object declared_command(ModuleInit& init, const Globals& g, const char* name,
                            std::vector<Param> params, Extras extras = {});

// apply(value, browser) of the language core, read at call time.
py::object resolve(const Globals& g, py::handle value, py::handle browser);
// Resolves the attribute in place: self.<attr> = apply(self.<attr>, browser).
py::object resolve_attr(const Globals& g, py::handle self, const char* attr, py::handle browser);
py::object config(const Globals& g, const char* name);
py::str printable(py::handle value);
py::tuple pair(const char* label, py::handle value);
// The float attribute when it is not zero, else the configuration item.
py::object wait_or_config(const Globals& g, py::handle self, const char* attr,
                          const char* item);
// The two values of an iterable, as `a, b = value` gives them (the
// interpreter's ValueError or TypeError otherwise).
std::pair<py::object, py::object> unpack_two(py::handle value);
// A URL as shown: its user:password@ removed (texts only).
py::object shown_url(py::handle url);
[[noreturn]] void raise_failed(const Globals& g, py::handle message);

// Methods bound with the names the command protocol uses.
using Getter = py::object (*)(const Globals&, py::object self);
using Call = py::object (*)(const Globals&, py::object self, py::object browser);
void add_method(ClassBuilder& b, const Globals& g, const char* name, Getter fn);
void add_call(ClassBuilder& b, const Globals& g, Call fn);
// __repr__ giving a constant text.
void add_constant_repr(ClassBuilder& b, const char* text);

// The ready getters shared by all workers keep `_data` once per thread: the
// value a worker's call stored is the one its next read gives, whatever the
// other workers store meanwhile. `init_thread_data` sets the value every
// thread reads before its first call.
void add_thread_data(ClassBuilder& b);
void init_thread_data(py::handle self, py::object initial);

// ---- page and browser state (one file per concern) ----
py::object make_url(ModuleInit& init, const Globals& g);            // navigation.cpp
py::object make_refresh(ModuleInit& init, const Globals& g);
py::object make_back_page(ModuleInit& init, const Globals& g);
py::object make_forward_page(ModuleInit& init, const Globals& g);
py::object make_new_window(ModuleInit& init, const Globals& g);
py::object make_new_tab(ModuleInit& init, const Globals& g);
py::object make_js(ModuleInit& init, const Globals& g);             // script.cpp
py::object make_window(ModuleInit& init, const Globals& g);         // windows.cpp
py::object make_close(ModuleInit& init, const Globals& g);
py::object make_maximize(ModuleInit& init, const Globals& g);
py::object make_minimize(ModuleInit& init, const Globals& g);
py::object make_geometry(ModuleInit& init, const Globals& g);
py::object make_ctime(ModuleInit& init, const Globals& g);          // getters.cpp
py::object make_cdate(ModuleInit& init, const Globals& g);
py::object make_curl(ModuleInit& init, const Globals& g);
py::object make_title(ModuleInit& init, const Globals& g);
py::object make_src(ModuleInit& init, const Globals& g);
py::object make_screenshot(ModuleInit& init, const Globals& g);     // screenshot.cpp
py::object make_set_cookie(ModuleInit& init, const Globals& g);     // cookies.cpp
py::object make_del_cookie(ModuleInit& init, const Globals& g);
py::object make_cookies(ModuleInit& init, const Globals& g);
py::object make_set_storage(ModuleInit& init, const Globals& g);    // storage.cpp
py::object make_get_storage(ModuleInit& init, const Globals& g);
py::object make_del_storage(ModuleInit& init, const Globals& g);
py::object make_stor_keys(ModuleInit& init, const Globals& g);
py::object make_check_download(ModuleInit& init, const Globals& g); // download.cpp

// ---- element commands: the declarations; their behaviour is built in
// the same files when the element commands come ----
py::object make_data(ModuleInit& init, const Globals& g);           // input.cpp
py::object make_data_attr(ModuleInit& init, const Globals& g);
py::object make_key(ModuleInit& init, const Globals& g);
py::object make_clear(ModuleInit& init, const Globals& g);
py::object make_click(ModuleInit& init, const Globals& g);          // pointer.cpp
py::object make_double_click(ModuleInit& init, const Globals& g);
py::object make_mouse_menu(ModuleInit& init, const Globals& g);
py::object make_hover(ModuleInit& init, const Globals& g);
py::object make_offset_dnd(ModuleInit& init, const Globals& g);     // drag.cpp
py::object make_dnd(ModuleInit& init, const Globals& g);
py::object make_upload(ModuleInit& init, const Globals& g);
py::object make_scroll(ModuleInit& init, const Globals& g);         // scroll.cpp
py::object make_frame(ModuleInit& init, const Globals& g);          // frame.cpp
py::object make_pos_x(ModuleInit& init, const Globals& g);          // element_geometry.cpp
py::object make_pos_y(ModuleInit& init, const Globals& g);
py::object make_width(ModuleInit& init, const Globals& g);
py::object make_height(ModuleInit& init, const Globals& g);
py::object make_count(ModuleInit& init, const Globals& g);          // presence.cpp
py::object make_one(ModuleInit& init, const Globals& g);
py::object make_not(ModuleInit& init, const Globals& g);

// ---- element-collection expressions (collections.cpp): LazyAll, ExpAll,
// ALL, LazyAny, ExpAny, ANY, bound in that order ----
void bind_collections(ModuleInit& init, const Globals& g);

}  // namespace dsl
