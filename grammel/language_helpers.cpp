#include "language_helpers.hpp"

#include <cmath>
#include <string>

#include "interp.hpp"

namespace grammel {

bool present(py::handle value) { return tessaly::present(value, kit().get(Hot::Expression)); }

namespace {

// `hook` as the interpreter calls an attribute hook: bound to `owner`, given
// the name.
py::object call_hook(py::handle hook, py::handle owner, py::handle name) {
    if (PyInstanceMethod_Check(hook.ptr())) {
        PyObject* args[] = {owner.ptr(), name.ptr()};
        return tessaly::steal(
            PyObject_Vectorcall(PyInstanceMethod_GET_FUNCTION(hook.ptr()), args, 2, nullptr));
    }
    auto get = reinterpret_cast<descrgetfunc>(PyType_GetSlot(Py_TYPE(hook.ptr()), Py_tp_descr_get));
    py::object bound = get ? tessaly::steal(get(hook.ptr(), owner.ptr(),
                                                reinterpret_cast<PyObject*>(Py_TYPE(owner.ptr()))))
                           : py::reinterpret_borrow<py::object>(hook);
    return tessaly::steal(PyObject_CallOneArg(bound.ptr(), name.ptr()));
}

}  // namespace

py::object class_attr(py::handle owner, const py::str& name) {
    PyObject* cls = owner.ptr();
    if (PyType_Check(cls)) {
        Kit& k = kit();
        PyTypeObject* meta = Py_TYPE(cls);
        // Held: the look-ups below may run a key's __eq__, which may remove
        // the hook from the metaclass.
        py::object hook = py::reinterpret_borrow<py::object>(
            tessaly::interp::type_lookup(meta, k.getattr.ptr()));
        // A class's own lookup finds nothing that neither its metaclass nor
        // its bases hold; it then raises AttributeError, which the metaclass's
        // __getattr__ answers. Ask the hook at once and spare that error.
        if (hook && PyType_HasFeature(meta, Py_TPFLAGS_HEAPTYPE) &&
            tessaly::interp::type_lookup(meta, k.getattribute.ptr()) ==
                tessaly::interp::type_lookup(&PyType_Type, k.getattribute.ptr()) &&
            !tessaly::interp::type_lookup(meta, name.ptr()) &&
            !tessaly::interp::type_lookup(reinterpret_cast<PyTypeObject*>(cls), name.ptr()))
            return call_hook(hook, owner, name);
    }
    return tessaly::steal(PyObject_GetAttr(cls, name.ptr()));
}

py::object setting(const py::str& name) { return class_attr(config(), name); }

py::object config_item(const char* name) { return setting(py::str(name)); }

py::tuple pair(const char* label, py::handle value) {
    return py::make_tuple(py::str(label), value);
}

static py::list debug_pairs(const std::vector<DebugField>& fields, py::handle self) {
    py::list pairs;
    for (const DebugField& f : fields) pairs.append(pair(f.label, self.attr(f.field)));
    return pairs;
}

void add_debug_data(ClassBuilder& b, std::vector<DebugField> fields) {
    b.method(
        "debug_data",
        [fields = std::move(fields)](py::object self) { return debug_pairs(fields, self); },
        py::arg("self"));
}

py::str call_form(const char* name, py::handle self, std::initializer_list<const char*> fields) {
    py::list shown;
    for (const char* field : fields) shown.append(printable(self.attr(field)));
    return concat({py::str(name), py::str("("), py::str(", ").attr("join")(shown), py::str(")")});
}

Py_ssize_t clamp_weight(py::handle weight) {
    if (PyFloat_Check(weight.ptr())) {
        double w = PyFloat_AsDouble(weight.ptr());
        if (std::isnan(w) || w <= 0) return 0;
        if (w >= static_cast<double>(PY_SSIZE_T_MAX)) return PY_SSIZE_T_MAX;
        return static_cast<Py_ssize_t>(std::ceil(w));
    }
    py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(weight.ptr()));
    if (!whole) throw py::error_already_set();
    int overflow = 0;
    long long w = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (w == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow > 0) return PY_SSIZE_T_MAX;
    if (overflow < 0 || w < 0) return 0;
    if (w > static_cast<long long>(PY_SSIZE_T_MAX)) return PY_SSIZE_T_MAX;
    return static_cast<Py_ssize_t>(w);
}

py::str concat(std::initializer_list<py::object> parts) {
    py::list items;
    for (const auto& p : parts) items.append(p);
    return py::str("").attr("join")(items);
}

py::str class_name(py::handle value) {
    return py::str(value.attr("__class__").attr("__name__"));
}

void raise_with_context(const char* error_name, py::handle arg, py::error_already_set& cause) {
    py::object cls = module_attr(error_name);
    PyObject* inst = PyObject_CallOneArg(cls.ptr(), arg.ptr());
    if (!inst) throw py::error_already_set();
    // Setting the error attaches whatever exception Python code around us is
    // handling; the caught one is attached afterwards so it wins.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(inst)), inst);
    PyObject* old = cause.value().ptr();
    if (old && old != inst) {
        PyObject* tb = PyException_GetTraceback(old);  // new reference or NULL
        if (!tb && cause.trace() && PyException_SetTraceback(old, cause.trace().ptr()) < 0)
            throw py::error_already_set();
        Py_XDECREF(tb);
        Py_INCREF(old);
        PyException_SetContext(inst, old);  // steals `old`
    }
    Py_DECREF(inst);
    throw py::error_already_set();
}

}  // namespace grammel
