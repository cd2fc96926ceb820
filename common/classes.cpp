#include "classes.hpp"

#include <vector>

#include "error_state.hpp"
#include "function.hpp"
#include "interp.hpp"

namespace tessaly {

namespace {

void untracked_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    interp::instance_dealloc(self);
}

}  // namespace

void untrack_before_free(PyHeapTypeObject* heap_type) {
    heap_type->ht_type.tp_dealloc = &untracked_dealloc;
}

py::object instance_method(py::cpp_function fn) { return instance_method(py::object(fn)); }

py::object instance_method(py::object fn) {
    PyObject* m = PyInstanceMethod_New(fn.ptr());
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
    if (interp::translate_exception()) return;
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

namespace {

// The interpreter's own complaint about a call of `owner`() that does not fit
// the parameter list, or an empty text when it fits (the arguments were of
// the wrong kinds, which pybind11's own message tells better).
std::string misfit(const std::string& owner, const interp::Parameters& rec, PyObject* args,
                   PyObject* kwargs) {
    const size_t given = static_cast<size_t>(PyTuple_GET_SIZE(args));
    const size_t positional = rec.positional;
    // Without named parameters pybind11 keeps no list to compare with.
    if (rec.args.size() < positional) return {};
    for (const auto& a : rec.args)
        if (!a.name) return {};
    std::vector<bool> bound(rec.args.size(), false);
    if (given > positional && !rec.has_args) {
        size_t least = 0;
        for (size_t i = 0; i < positional; ++i)
            if (!rec.args[i].has_default) ++least;
        std::string takes = least == positional ? std::to_string(positional)
                                                : "from " + std::to_string(least) + " to " +
                                                      std::to_string(positional);
        return owner + " takes " + takes + " positional argument" +
               (positional == 1 && least == positional ? "" : "s") + " but " +
               std::to_string(given) + (given == 1 ? " was" : " were") + " given";
    }
    for (size_t i = 0; i < given && i < positional; ++i) bound[i] = true;
    if (kwargs) {
        PyObject *key, *value;
        Py_ssize_t at = 0;
        while (PyDict_Next(kwargs, &at, &key, &value)) {
            size_t i = 0;
            while (i < rec.args.size() && PyUnicode_CompareWithASCIIString(key, rec.args[i].name) != 0)
                ++i;
            if (i == rec.args.size()) {
                if (rec.has_kwargs) continue;
                return owner + " got an unexpected keyword argument " +
                       py::repr(key).cast<std::string>();
            }
            if (bound[i])
                return owner + " got multiple values for argument '" + rec.args[i].name + "'";
            bound[i] = true;
        }
    }
    for (size_t i = 0; i < rec.args.size(); ++i) {
        if (!bound[i] && !rec.args[i].has_default)
            return owner + " missing 1 required " +
                   (i < positional ? "positional" : "keyword-only") + " argument: '" +
                   rec.args[i].name + "'";
    }
    return {};
}

PyObject* init_call(PyObject* bundle, PyObject* args, PyObject* kwargs) {
    PyObject* impl = PyTuple_GET_ITEM(bundle, 0);
    PyObject* done = PyObject_Call(impl, args, kwargs);
    if (done || !PyErr_ExceptionMatches(PyExc_TypeError)) return done;
    // Only pybind11's own refusal is put in other words; a TypeError of the
    // constructor's body passes unchanged.
    KeptError kept;
    std::string words;
    try {
        interp::Parameters rec;
        py::handle owner(PyTuple_GET_ITEM(bundle, 1)), refusal(PyTuple_GET_ITEM(bundle, 2));
        py::str text = kept.value() ? py::str(py::handle(kept.value())) : py::str("");
        if (interp::parameters_of(impl, rec) && !rec.overloaded &&
            truth(text.attr("startswith")(refusal)))
            words = misfit(owner.cast<std::string>(), rec, args, kwargs);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // A thread that the interpreter's shutdown ends unwinds through here.
        throw;
#endif
    } catch (...) {
        words.clear();
    }
    if (words.empty()) return nullptr;  // the kept error passes
    kept.drop();
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, words.c_str());
    return nullptr;
}

PyMethodDef kInitCall = {"__init__", reinterpret_cast<PyCFunction>(
                                         reinterpret_cast<void (*)()>(&init_call)),
                         METH_VARARGS | METH_KEYWORDS, nullptr};

}  // namespace

py::object ClassBuilder::refusing_init(py::cpp_function impl) {
    py::str owner = py::str(ns_["__qualname__"]) + py::str(".__init__()");
    py::tuple bundle = py::make_tuple(impl, owner, py::str("__init_impl__(): incompatible"));
    PyObject* fn = PyCFunction_NewEx(&kInitCall, bundle.ptr(), module_.attr("__name__").ptr());
    if (!fn) throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(fn);
    PyObject* m = PyInstanceMethod_New(fn);
    if (!m) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(m);
}

namespace {

// The printable form `own` gives, or the interpreter's plain one where a
// field it reads is missing.
py::object repr_or_plain(py::handle own, py::object self) {
    try {
        return own(self);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        py::handle object(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
        return object.attr("__repr__")(self);
    }
}

}  // namespace

void ClassBuilder::refuse(const char* name, const char* what) const {
    throw py::value_error(py::str(ns_["__qualname__"]).cast<std::string>() + ": member '" +
                          name + "' " + what);
}

ClassBuilder& ClassBuilder::put(const char* name, py::object v) {
    if (ns_.contains(name)) refuse(name, "is added twice");
    // The printable form of an object whose constructor failed half-way (its
    // fields missing) is the interpreter's plain one, never an error: a
    // traceback or debugger that shows the object must not fail on it.
    if (std::string(name) == "__repr__" && PyInstanceMethod_Check(v.ptr())) {
        // The given method is held by the new one where the collector sees it.
        py::cpp_function guarded(&repr_or_plain, py::name("__repr__"));
        v = instance_method(bind_held(guarded, v));
    }
    ns_[name] = std::move(v);
    return *this;
}

ClassBuilder& ClassBuilder::alias(const char* name, const char* existing) {
    if (!ns_.contains(existing)) refuse(existing, "is aliased before it is added");
    if (ns_.contains(name)) refuse(name, "is added twice");
    ns_[name] = ns_[existing];
    return *this;
}

ClassBuilder& ClassBuilder::doc(const char* text) { return put("__doc__", py::str(text)); }

ClassBuilder& ClassBuilder::keyword(const char* name, py::object v) {
    kw_[name] = std::move(v);
    return *this;
}

py::object ClassBuilder::make_property(py::handle getter, const char* doc) {
    py::object prop = builtin("property");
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
