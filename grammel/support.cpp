#include "support.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace grammel {

py::object this_module() {
    PyObject* m = PyImport_GetModule(py::str("grammel").ptr());
    if (m) return py::reinterpret_steal<py::object>(m);
    if (PyErr_Occurred()) throw py::error_already_set();
    throw py::import_error("grammel is not loaded");
}

namespace {

// The names read under the open NameCache of this thread (a name that is not
// bound is kept as a null object). The entries live on the stack of the
// frame that opened the cache.
struct CachedNames {
    std::vector<std::pair<const char*, py::object>> entries;
};
thread_local CachedNames* open_cache = nullptr;

py::object lookup(const char* name) {
    py::object m = this_module();
    PyObject* dict = PyModule_GetDict(m.ptr());
    PyObject* v = PyDict_GetItemString(dict, name);
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
}

py::object cached_lookup(const char* name) {
    if (!open_cache) return lookup(name);
    // The names are literals, mostly the same literal: their addresses first.
    for (const auto& [key, value] : open_cache->entries)
        if (key == name) return value;
    for (const auto& [key, value] : open_cache->entries)
        if (std::strcmp(key, name) == 0) return value;
    py::object value = lookup(name);
    open_cache->entries.emplace_back(name, value);
    return value;
}

}  // namespace

NameCache::NameCache() : owner_(open_cache == nullptr) {
    if (!owner_) return;
    open_cache = new CachedNames();
    open_cache->entries.reserve(32);
}

NameCache::~NameCache() {
    if (!owner_) return;
    delete open_cache;
    open_cache = nullptr;
}

py::object module_attr(const char* name) {
    py::object value = cached_lookup(name);
    if (value) return value;
    return this_module().attr(name);  // the interpreter's AttributeError
}

py::object module_attr_or_null(const char* name) { return cached_lookup(name); }

bool is_instance_of(py::handle obj, const char* class_name) {
    py::object cls = module_attr_or_null(class_name);
    if (!cls) return false;
    int r = PyObject_IsInstance(obj.ptr(), cls.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

}  // namespace grammel
