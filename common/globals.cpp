#include "globals.hpp"

#include <cstring>

namespace tessaly {

// One per module object, shared by the copies its functions keep. The names
// looked up are kept as texts, made once, so a look-up makes no new object.
struct Globals::Shared {
    py::object module_ref;
    std::string module_name;
    struct Key {
        std::string text;
        py::object key;
    };
    std::unordered_map<const char*, Key> keys;

    ~Shared() {
        // Copies may be dropped after the interpreter ended: nothing to free.
        if (!Py_IsInitialized()) {
            module_ref.release();
            for (auto& k : keys) k.second.key.release();
        }
    }

    py::object key(const char* name) {
        auto it = keys.find(name);
        if (it != keys.end() && it->second.text == name) return it->second.key;
        // Made before the table is touched: making it may run other threads.
        py::str made(name);
        Key& slot = keys[name];
        slot.text = name;
        slot.key = std::move(made);
        return slot.key;
    }
};

Globals Globals::of(py::handle module) {
    if (!PyModule_Check(module.ptr())) throw py::type_error("Globals need a module object");
    auto shared = std::make_shared<Shared>();
    PyObject* ref = PyWeakref_NewRef(module.ptr(), nullptr);
    if (!ref) throw py::error_already_set();
    shared->module_ref = py::reinterpret_steal<py::object>(ref);
    const char* name = PyModule_GetName(module.ptr());
    if (!name) throw py::error_already_set();
    shared->module_name = name;
    Globals g;
    g.shared_ = std::move(shared);
    return g;
}

py::object Globals::module() const {
    PyObject* module = PyWeakref_GetObject(shared_->module_ref.ptr());
    if (!module) throw py::error_already_set();
    if (module == Py_None) {
        PyErr_Format(PyExc_ReferenceError, "the module '%s' of this function no longer exists",
                     shared_->module_name.c_str());
        throw py::error_already_set();
    }
    return py::reinterpret_borrow<py::object>(module);
}

py::dict Globals::dict() const {
    // The module held while its dict is taken: the dict is borrowed from it.
    py::object held = module();
    PyObject* d = PyModule_GetDict(held.ptr());
    if (!d) throw py::error_already_set();
    return py::reinterpret_borrow<py::dict>(d);
}

py::object Globals::get(const char* name) const {
    py::dict d = dict();
    PyObject* v = PyDict_GetItemWithError(d.ptr(), shared_->key(name).ptr());
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
}

py::object Globals::checked_at(const char* name, int (*check)(PyObject*), const char* kind) const {
    py::object v = (*this)[name];
    if (check(v.ptr())) return v;
    PyErr_Format(PyExc_TypeError, "%s.%s must be a %s, not %.200s", shared_->module_name.c_str(),
                 name, kind, Py_TYPE(v.ptr())->tp_name);
    throw py::error_already_set();
}

namespace {
int is_dict(PyObject* v) { return PyDict_Check(v); }
int is_list(PyObject* v) { return PyList_Check(v); }
}  // namespace

py::dict Globals::dict_at(const char* name) const {
    return py::reinterpret_steal<py::dict>(checked_at(name, &is_dict, "dict").release());
}

py::list Globals::list_at(const char* name) const {
    return py::reinterpret_steal<py::list>(checked_at(name, &is_list, "list").release());
}

py::object Globals::operator[](const char* name) const {
    py::object v = get(name);
    if (v) return v;
    PyErr_Format(PyExc_AttributeError, "module '%s' has no attribute '%s'",
                 shared_->module_name.c_str(), name);
    throw py::error_already_set();
}

}  // namespace tessaly
