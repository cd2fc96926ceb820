#include "classes.hpp"

namespace tessaly {

namespace {

void untracked_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    py::detail::pybind11_object_dealloc(self);
}

}  // namespace

void untrack_before_free(PyHeapTypeObject* heap_type) {
    heap_type->ht_type.tp_dealloc = &untracked_dealloc;
}

py::object instance_method(py::cpp_function fn) {
    PyObject* m = PyInstanceMethod_New(fn.ptr());
    if (!m) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(m);
}

py::object instance_method(PyMethodDef* def, py::handle module) {
    py::object module_name = module.attr("__name__");
    PyObject* fn = PyCFunction_NewEx(def, nullptr, module_name.ptr());
    if (!fn) throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(fn);
    PyObject* m = PyInstanceMethod_New(fn);
    if (!m) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(m);
}

bool unpack_arguments(const char* function, std::initializer_list<const char*> names,
                      PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      PyObject** out) {
    const Py_ssize_t count = static_cast<Py_ssize_t>(names.size());
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional arguments but %zd were given",
                     function, count, nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) out[i] = i < nargs ? args[i] : nullptr;
    Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t at = 0;
        for (const char* name : names) {
            if (PyUnicode_CompareWithASCIIString(key, name) == 0) break;
            ++at;
        }
        if (at == count) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         function, key);
            return false;
        }
        if (out[at]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'",
                         function, key);
            return false;
        }
        out[at] = args[nargs + k];
    }
    Py_ssize_t at = 0;
    for (const char* name : names) {
        if (!out[at++]) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, name);
            return false;
        }
    }
    return true;
}

void translate_current_exception() noexcept {
    // As the general binding does: the translators registered with pybind11,
    // the module's own first.
    auto& local = py::detail::get_local_internals().registered_exception_translators;
    if (py::detail::apply_exception_translators(local)) return;
    auto& global = py::detail::get_internals().registered_exception_translators;
    if (py::detail::apply_exception_translators(global)) return;
    PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
}

ClassBuilder::ClassBuilder(py::handle module, std::string name, std::string qualname)
    : name_(std::move(name)),
      meta_(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))),
      module_(py::reinterpret_borrow<py::object>(module)) {
    ns_["__module__"] = module.attr("__name__");
    ns_["__qualname__"] = py::str(qualname.empty() ? name_ : qualname);
}

ClassBuilder& ClassBuilder::base(py::handle b) {
    bases_.append(b);
    return *this;
}

ClassBuilder& ClassBuilder::meta(py::handle m) {
    meta_ = py::reinterpret_borrow<py::object>(m);
    return *this;
}

ClassBuilder& ClassBuilder::put(const char* name, py::object v) {
    ns_[name] = std::move(v);
    return *this;
}

ClassBuilder& ClassBuilder::alias(const char* name, const char* existing) {
    if (!ns_.contains(existing))
        throw py::key_error(std::string("alias of an unknown name: ") + existing);
    ns_[name] = ns_[existing];
    return *this;
}

ClassBuilder& ClassBuilder::fast_method(PyMethodDef* def) {
    return put(def->ml_name, instance_method(def, module_));
}

ClassBuilder& ClassBuilder::doc(const char* text) {
    ns_["__doc__"] = py::str(text);
    return *this;
}

ClassBuilder& ClassBuilder::keyword(const char* name, py::object v) {
    kw_[name] = std::move(v);
    return *this;
}

py::object ClassBuilder::make_property(py::handle getter, const char* doc) {
    py::object prop = py::module_::import("builtins").attr("property");
    if (doc) return prop(getter, py::none(), py::none(), py::str(doc));
    return prop(getter);
}

py::object ClassBuilder::checked_new(PyObject* made) {
    if (!made) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

py::object ClassBuilder::build() {
    py::tuple bases(bases_);
    return meta_(py::str(name_), bases, ns_, **kw_);
}

}  // namespace tessaly
