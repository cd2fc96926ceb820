#include "support.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace grammel {

namespace {

// The module's one object. The reference is kept for the rest of the
// process (the module is initialised once per process, and a module lives
// that long anyway); it is never released, so no destructor runs after the
// interpreter has gone.
PyObject*& module_slot() {
    static PyObject* module = nullptr;
    return module;
}

}  // namespace

void capture_module(tessaly::ModuleInit& init) {
    PyObject*& slot = module_slot();
    Py_XDECREF(slot);
    slot = Py_NewRef(init.module.ptr());
    // A failed import lets go of its half-made module: the next one brings its own.
    init.on_failure([] {
        PyObject*& s = module_slot();
        Py_CLEAR(s);
    });
}

py::object this_module() {
    PyObject* m = module_slot();
    if (!m) throw py::import_error("grammel is not loaded");
    return py::reinterpret_borrow<py::object>(m);
}

namespace {

// The cache open on this thread; its entries are a name that is not bound
// kept as a null object.
thread_local NameCache* open_cache = nullptr;

py::object lookup(const char* name) {
    return tessaly::Globals::of(this_module()).get(name);
}

}  // namespace

py::object cached_lookup(const char* name) {
    if (!open_cache) return lookup(name);
    auto& entries = open_cache->entries_;
    // The names are literals, mostly the same literal: their addresses first.
    for (const auto& [key, value] : entries)
        if (key == name) return value;
    for (const auto& [key, value] : entries)
        if (std::strcmp(key, name) == 0) return value;
    py::object value = lookup(name);
    entries.emplace_back(name, value);
    return value;
}

NameCache::NameCache() : owner_(open_cache == nullptr) {
    if (!owner_) return;
    entries_.reserve(32);
    open_cache = this;
}

NameCache::~NameCache() {
    if (owner_) open_cache = nullptr;
}

py::object module_attr(const char* name) {
    py::object value = cached_lookup(name);
    if (value) return value;
    return tessaly::Globals::of(this_module())[name];  // the error of a name not bound
}

py::object module_attr_or_null(const char* name) { return cached_lookup(name); }

bool is_instance_of(py::handle obj, const char* class_name) {
    py::object cls = module_attr_or_null(class_name);
    if (!cls) return false;
    return tessaly::is_instance(obj, cls);
}

}  // namespace grammel
