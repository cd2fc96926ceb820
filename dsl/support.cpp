// The small operations every command of the module uses.

#include <string_view>

#include "dsl.hpp"

namespace dsl {

// Returns the builder unfinished: the caller adds its methods and then calls build.
ClassBuilder command(ModuleInit& init, const Globals& g, const char* name) {
    ClassBuilder b(init.module, name);
    b.base(g["WebDSL"]);
    return b;
}

py::object resolve(const Globals& g, py::handle value, py::handle browser) {
    return g["apply"](value, browser);
}

// The resolved value replaces the written one, so later reads, the debug data and the repr see it,
// and a second run starts from it. If resolving throws, the attribute keeps its old value.
py::object resolve_attr(const Globals& g, py::handle self, const char* attr, py::handle browser) {
    py::object value = resolve(g, self.attr(attr), browser);
    self.attr(attr) = value;
    return value;
}

namespace {

// apply's walk over selectors (a set gives a set, a list or tuple a list),
// with the wait handed to each pointer it calls.
py::object resolve_waiting(const Globals& g, py::handle value, py::handle browser, py::handle wait) {
    PyObject* p = value.ptr();
    if (tessaly::is_instance(value, g["SP"]) || tessaly::is_instance(value, g["FP"])) {
        // The pointer is called for its effect and the call's result is dropped. The pointer
        // itself is returned, which is why scroll_call can still test for one after resolving.
        py::reinterpret_borrow<py::object>(value)(browser, py::arg("wait_timeout") = wait);
        return py::reinterpret_borrow<py::object>(value);
    }
    if (!PyAnySet_Check(p) && !PyList_Check(p) && !PyTuple_Check(p)) return resolve(g, value, browser);
    // Only containers take a level of nesting. A list that contains itself would otherwise recurse
    // until the stack ran out.
    tessaly::RecursionGuard guard(" in apply");
    // A frozenset also comes back as a plain set, and items that resolve to equal values merge
    // into one.
    if (PyAnySet_Check(p)) {
        py::set out;
        for (py::handle item : value) out.add(resolve_waiting(g, item, browser, wait));
        return out;
    }
    // Order and duplicates are kept here, and a tuple comes back as a list.
    py::list out;
    for (py::handle item : value) out.append(resolve_waiting(g, item, browser, wait));
    return out;
}

}  // namespace

// Reads _wait_timeout from the object, so a command that uses this must store its wait under that
// name.
py::object resolve_selector(const Globals& g, py::handle self, const char* attr, py::handle browser) {
    py::object value = resolve_waiting(g, self.attr(attr), browser, self.attr("_wait_timeout"));
    self.attr(attr) = value;
    return value;
}

// True only for an SP that yields at least one item when iterated; an empty SP and any FP give
// false.
bool path_pointer(const Globals& g, py::handle written) {
    return py::isinstance(written, g["SP"]) &&
           py::len(py::list(py::reinterpret_borrow<py::object>(written))) > 0;
}

// Looks only at lists and tuples of two or more items. A list holding a single pointer passes, as
// does a set; the first pointer found in a longer one is named in the error.
void refuse_pointer_steps(const Globals& g, py::handle written) {
    if (!PyList_Check(written.ptr()) && !PyTuple_Check(written.ptr())) return;
    if (py::len(written) < 2) return;
    for (py::handle step : written)
        if (py::isinstance(step, g["SP"]) || py::isinstance(step, g["FP"]))
            tessaly::raise_instance(g["SelectorError"],
                                    py::str("Неверный тип селектора - ") + py::repr(step));
}

// The class lives in the module's state, which can be gone while objects still exist. That case
// becomes a Python ReferenceError instead of a null dereference.
py::object shadow_path_class(const Globals& g) {
    Kit* kit = tessaly::module_state<Kit>(g.module().ptr());
    if (!kit || !kit->shadow_path) {
        PyErr_SetString(PyExc_ReferenceError, "the module's state is gone");
        throw py::error_already_set();
    }
    return kit->shadow_path;
}

// For a path pointer, its items are resolved and wrapped in the shadow path class, and the object
// keeps the pointer as written. Other selectors are checked for pointer steps before resolving, so
// a refused list calls none of its pointers, and the resolved value is then stored on the object.
py::object every_match_selector(const Globals& g, py::handle self, const char* attr,
                                py::handle browser) {
    py::object written = self.attr(attr);
    if (path_pointer(g, written)) return shadow_path_class(g)(resolve(g, py::list(written), browser));
    refuse_pointer_steps(g, written);
    return resolve_selector(g, self, attr, browser);
}

// The name decides the route: any attribute starting with _selector is resolved with the wait, the
// rest without. Attributes are handled in the order given, so those before a failing one stay
// resolved.
void resolve_attrs(const Globals& g, py::handle self, std::initializer_list<const char*> attrs,
                   py::handle browser) {
    for (const char* attr : attrs) {
        if (std::string_view(attr).starts_with("_selector"))
            resolve_selector(g, self, attr, browser);
        else
            resolve_attr(g, self, attr, browser);
    }
}

py::object config(const Globals& g, const char* name) { return g["CONFIG"].attr(name); }


py::tuple pair(const char* label, py::handle value) {
    return py::make_tuple(py::str(label), value);
}

// A stored 0.0 counts as no wait and gives the configured item, read at this moment; 2.5 is
// returned as it is.
py::object wait_or_config(const Globals& g, py::handle self, const char* attr, const char* item) {
    py::object stored = self.attr(attr);
    if (truth(stored)) return stored;
    return config(g, item);
}

py::object shown_url(py::handle url) { return tessaly::strip_user_info(url); }

void raise_failed(const Globals& g, py::handle message) { tessaly::raise_instance(g["Failed"], message); }

// Attributes are read when the debug data is asked for, so after a run the labels carry resolved
// values.
py::list labelled(py::handle self, const Labels& labels) {
    py::list out;
    for (const auto& [label, attr] : labels) out.append(pair(label, self.attr(attr)));
    return out;
}

py::str call_form(const char* name, py::handle inner) {
    py::object text = py::str(std::string(name) + "(") + py::str(inner) + py::str(")");
    return py::str(text);
}

py::str args_form(py::handle self, const char* name, const std::vector<const char*>& attrs) {
    py::list shown;
    for (const char* attr : attrs) shown.append(printable(self.attr(attr)));
    return call_form(name, py::str(", ").attr("join")(shown));
}

// The lambda holds its own copy of g, so the C++ function gets the globals while Python passes
// only self.
void add_method(ClassBuilder& b, const Globals& g, const char* name, Getter fn) {
    b.method(name, [g, fn](py::object self) { return fn(g, self); }, py::arg("self"));
}

void add_call(ClassBuilder& b, const Globals& g, Call fn) {
    b.method("__call__", [g, fn](py::object self, py::object browser) { return fn(g, self, browser); },
             py::arg("self"), py::arg("browser"));
}

void add_constant_repr(ClassBuilder& b, const char* text) {
    std::string shown(text);
    b.method("__repr__", [shown](py::object self) { return py::str(shown); }, py::arg("self"));
}

// The name and attribute names are kept as bare pointers, so they must outlive the class, as
// string literals do. add_constant_repr copies its text instead.
void add_args_repr(ClassBuilder& b, const char* name, std::vector<const char*> attrs) {
    b.method("__repr__", [name, attrs](py::object self) { return args_form(self, name, attrs); },
             py::arg("self"));
}

void add_debug(ClassBuilder& b, Labels labels) {
    b.method("debug_data", [labels](py::object self) { return labelled(self, labels); },
             py::arg("self"));
}

void add_stored_wait(ClassBuilder& b, const char* attr) {
    b.method("timeout", [attr](py::object self) { return self.attr(attr); }, py::arg("self"));
}

void add_kept_data(ClassBuilder& b) {
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
}

// Calls the object's timeout method rather than reading an attribute, so the class must define
// one, for instance through add_stored_wait.
py::object selector_weight(const Globals& g, py::handle self, const char* attr, int w) {
    return g["weigh_selector"](self.attr(attr), w, self.attr("timeout")());
}

void add_selector_weight(ClassBuilder& b, const Globals& g, const char* attr, int w) {
    b.method(
        "__len__", [g, attr, w](py::object self) { return selector_weight(g, self, attr, w); },
        py::arg("self"));
}

// ---- per-thread results ----

namespace {

// Must differ from _data: the property of that name takes precedence over an entry in the
// instance's dictionary.
const char* const THREAD_DATA = "_thread_data";

py::object thread_key() { return tessaly::thread_round(); }

// PyObject_GenericGetDict returns a new reference, so it is taken over without another increment.
// Going to the dictionary directly bypasses attribute lookup and the _data property.
py::dict instance_dict(py::handle self) {
    PyObject* d = PyObject_GenericGetDict(self.ptr(), nullptr);
    if (!d) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(d);
}

// Returns the dictionary stored on the instance itself, so changes to it persist. If there is none
// yet, one is created whose None entry, an empty list, is the fallback for every thread.
py::dict thread_table(py::handle self) {
    py::dict d = instance_dict(self);
    py::object table = d.attr("get")(THREAD_DATA);
    if (!PyDict_Check(table.ptr())) {
        py::dict fresh;
        fresh[py::none()] = py::list();
        d[THREAD_DATA] = fresh;
        return fresh;
    }
    return py::reinterpret_borrow<py::dict>(table);
}

// Testing for the key, not the value, lets a thread that stored None read None back. A thread that
// has written nothing gets the shared fallback object, not a copy.
py::object read_thread_data(py::object self) {
    py::dict table = thread_table(self);
    py::object key = thread_key();
    if (table.contains(key)) return table[key];
    return table[py::none()];
}

// Threads that have ended, and tests that have ended, leave their last value
// behind; the table drops them once it has grown, so a long run keeps no
// page sources of the dead.
void drop_ended_threads(py::dict& table) {
    // The fallback entry counts towards the 16. Stale keys are collected first, because deleting
    // from a dictionary while iterating over it is an error, and the None key is never dropped
    // since read_thread_data relies on it.
    if (py::len(table) <= 16) return;
    py::list stale;
    for (auto item : tessaly::dict_items(table))
        if (!item.first.is_none() && !tessaly::thread_alive(item.first)) stale.append(item.first);
    for (py::handle key : py::iter(stale)) tessaly::checked(PyDict_DelItem(table.ptr(), key.ptr()));
}

// Cleaning happens only on writes, after the new value is in the table.
void write_thread_data(py::object self, py::object value) {
    py::dict table = thread_table(self);
    table[thread_key()] = value;
    drop_ended_threads(table);
}

}  // namespace

// A property defined on the class catches plain assignments to _data, so calls and get_data need
// no knowledge of threads.
void add_thread_data(ClassBuilder& b) {
    py::cpp_function fget(&read_thread_data, py::name("_data"));
    py::cpp_function fset(&write_thread_data, py::name("_data"));
    b.value("_data", tessaly::builtin("property")(fget, fset));
}

// Replaces the whole table, so running the constructor again also discards what other threads had
// stored.
void init_thread_data(py::handle self, py::object initial) {
    py::dict table;
    table[py::none()] = initial;
    instance_dict(self)[THREAD_DATA] = table;
}

}  // namespace dsl
