// Local storage of the page: SET_STORAGE, GET_STORAGE, DEL_STORAGE and the
// getter class StorKeys (its ready instance STORAGE_KEYS).
#include "dsl.hpp"

namespace dsl {

namespace {

// Keys and values reach the page as script arguments, in their text form:
// an apostrophe or a script fragment in them is stored as text, never run.
const char* const SET_SCRIPT = "window.localStorage.setItem(arguments[0], arguments[1]);";
// The return is what hands the value back to run_js. For a key that is not stored, getItem gives
// null.
const char* const GET_SCRIPT = "return window.localStorage.getItem(arguments[0]);";
const char* const REMOVE_SCRIPT = "window.localStorage.removeItem(arguments[0]);";
const char* const CLEAR_SCRIPT = "window.localStorage.clear();";
// Copies the names into a plain array by index, so the script returns a list of keys rather than
// the live storage object.
const char* const KEYS_SCRIPT =
    "\n            var ls = window.localStorage, keys = [];"
    "\n            for (var i = 0; i < ls.length; ++i)"
    "\n              keys[i] = ls.key(i);"
    "\n            return keys;";

// ---- SET_STORAGE ----

py::object set_call(const Globals& g, py::object self, py::object browser) {
    // Both values are resolved before the script runs, so a failure in either leaves the page's
    // storage untouched.
    py::object key = resolve_attr(g, self, "_key", browser);
    py::object value = resolve_attr(g, self, "_value", browser);
    browser.attr("run_js")(SET_SCRIPT, tessaly::str_of(key), tessaly::str_of(value));
    return py::none();
}

// ---- GET_STORAGE ----

py::object get_call(const Globals& g, py::object self, py::object browser) {
    // The resolved key replaces the written one on the object, and the result goes to _data, where
    // get_data finds it.
    py::object key = resolve_attr(g, self, "_key", browser);
    self.attr("_data") = browser.attr("run_js")(GET_SCRIPT, tessaly::str_of(key));
    return py::none();
}

// ---- DEL_STORAGE ----

// Every key is resolved before the first one is removed.
py::object del_call(const Globals& g, py::object self, py::object browser) {
    py::object keys = resolve_attr(g, self, "_key", browser);
    // An empty collection clears the whole storage. DEL_STORAGE() gets here with no keys, while
    // DEL_STORAGE("") holds one key, the empty text, and removes only that.
    if (!truth(keys)) {
        browser.attr("run_js")(CLEAR_SCRIPT);
        return py::none();
    }
    for (py::handle key : keys) browser.attr("run_js")(REMOVE_SCRIPT, tessaly::str_of(key));
    return py::none();
}

// Mirrors the call: the bare name stands for clearing everything, otherwise the keys are joined by
// commas. After a run it shows the resolved keys.
py::object del_repr(const Globals&, py::object self) {
    py::object keys = self.attr("_key");
    if (!truth(keys)) return py::str("DEL_STORAGE");
    py::list shown;
    for (py::handle key : keys) shown.append(printable(key));
    return tessaly::format("DEL_STORAGE(%s)", py::str(", ").attr("join")(shown));
}

// ---- StorKeys ----

py::object keys_call(const Globals&, py::object self, py::object browser) {
    // In this class _data is a property, so the assignment stores the keys for the running thread
    // only.
    self.attr("_data") = browser.attr("run_js")(KEYS_SCRIPT);
    return py::none();
}

}  // namespace

py::object make_set_storage(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "SET_STORAGE");
    add_constructor(b, "SET_STORAGE", {required("key"), required("value")});
    add_debug(b, {{"Ключ", "_key"}, {"Значение", "_value"}});
    add_call(b, g, &set_call);
    add_args_repr(b, "SET_STORAGE", {"_key", "_value"});
    return b.build();
}

// The empty text set by the constructor gives get_data something to return before the first call.
py::object make_get_storage(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "GET_STORAGE");
    add_constructor(b, "GET_STORAGE", {required("key")},
                    [](py::handle self, const Bound&) { self.attr("_data") = py::str(""); });
    add_kept_data(b);
    add_call(b, g, &get_call);
    add_args_repr(b, "GET_STORAGE", {"_key"});
    return b.build();
}

// The variadic key is what allows both forms, with several keys or with none.
py::object make_del_storage(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "DEL_STORAGE");
    add_constructor(b, "DEL_STORAGE", {variadic("key")});
    add_debug(b, {{"Ключ", "_key"}});
    add_call(b, g, &del_call);
    add_method(b, g, "__repr__", &del_repr);
    return b.build();
}

// One ready instance serves several threads, so results are kept per thread. The initial list is
// written through init_thread_data because assigning _data would file it under the constructing
// thread alone, not as the fallback for all.
py::object make_storage_keys(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "StorKeys");
    add_thread_data(b);
    add_constructor(b, "StorKeys", {},
                    [](py::handle self, const Bound&) { init_thread_data(self, py::list()); });
    add_kept_data(b);
    add_call(b, g, &keys_call);
    add_constant_repr(b, "STORAGE_KEYS");
    return b.build();
}

}  // namespace dsl
