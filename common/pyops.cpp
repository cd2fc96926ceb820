#include "pyops.hpp"

#include "error_state.hpp"
#include "interp.hpp"

namespace tessaly {

py::object steal(PyObject* result) {
    if (!result) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

std::vector<std::pair<py::object, py::object>> dict_items(py::handle dict) {
    if (!PyDict_Check(dict.ptr())) throw py::type_error("dict_items needs a dict");
    std::vector<std::pair<py::object, py::object>> out;
    out.reserve(static_cast<size_t>(PyDict_GET_SIZE(dict.ptr())));
    PyObject *key, *value;
    Py_ssize_t at = 0;
    // Nothing here runs Python code: the entries stay as they were found.
    while (PyDict_Next(dict.ptr(), &at, &key, &value))
        out.emplace_back(py::reinterpret_borrow<py::object>(key),
                         py::reinterpret_borrow<py::object>(value));
    return out;
}

int checked(int status) {
    if (status < 0) throw py::error_already_set();
    return status;
}

py::object builtin(const char* name) {
    py::str key(name);
    PyObject* found = PyDict_GetItemWithError(PyEval_GetBuiltins(), key.ptr());
    if (!found) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_AttributeError, "module 'builtins' has no attribute '%s'", name);
        throw py::error_already_set();
    }
    return py::reinterpret_borrow<py::object>(found);
}

bool truth(py::handle obj) { return checked(PyObject_IsTrue(obj.ptr())) == 1; }

bool present(py::handle value, py::handle node_class) {
    // Texts and whole numbers, the usual values, are never nodes.
    PyObject* p = value.ptr();
    if (node_class && !PyLong_CheckExact(p) && !PyUnicode_CheckExact(p) &&
        is_instance(value, node_class))
        return true;
    return truth(value);
}

namespace {

// The round is kept in the interpreter's own per-thread dictionary, which
// every module reads alike.
constexpr const char* kRound = "tessaly.thread_round";

py::dict thread_dict() {
    // NULL with no error set: no thread state, or its dict could not be made.
    PyObject* d = PyThreadState_GetDict();
    if (!d) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, "the thread's state dictionary is not available");
        throw py::error_already_set();
    }
    return py::reinterpret_borrow<py::dict>(d);
}

}  // namespace

py::tuple thread_round() {
    unsigned long long id = PyThreadState_GetID(PyThreadState_Get());
    py::dict d = thread_dict();
    py::object round = d.contains(kRound) ? py::object(d[kRound]) : py::object(py::int_(0));
    return py::make_tuple(py::int_(id), round);
}

void new_thread_round() {
    py::dict d = thread_dict();
    py::object round = d.contains(kRound) ? py::object(d[kRound]) : py::object(py::int_(0));
    d[kRound] = steal(PyNumber_Add(round.ptr(), py::int_(1).ptr()));
}

bool thread_alive(py::handle round) {
    py::object id = py::reinterpret_borrow<py::tuple>(round)[0];
    py::tuple mine = thread_round();
    if (id.equal(mine[0])) return round.equal(mine);
    PyInterpreterState* interp = PyThreadState_GetInterpreter(PyThreadState_Get());
    for (PyThreadState* t = PyInterpreterState_ThreadHead(interp); t; t = PyThreadState_Next(t))
        if (id.equal(py::int_(static_cast<unsigned long long>(PyThreadState_GetID(t))))) return true;
    return false;
}

bool compare(py::handle a, py::handle b, int op) {
    return checked(PyObject_RichCompareBool(a.ptr(), b.ptr(), op)) == 1;
}

py::object rich_compare(py::handle a, py::handle b, int op) {
    return steal(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}

bool has_attr(py::handle obj, const char* name) {
    PyObject* value = PyObject_GetAttrString(obj.ptr(), name);
    if (value) {
        Py_DECREF(value);
        return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
    PyErr_Clear();
    return false;
}

namespace {

py::object value_or(PyObject* value, py::handle fallback) {
    if (value) return py::reinterpret_steal<py::object>(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
    PyErr_Clear();
    return py::reinterpret_borrow<py::object>(fallback);
}

}  // namespace

bool has_own_entry(py::handle obj, py::handle name) {
    PyObject** slot = interp::object_dict_ptr(obj.ptr());
    if (!slot || !*slot) return false;
    py::object dict = py::reinterpret_borrow<py::object>(*slot);
    PyObject* own = PyDict_GetItemWithError(dict.ptr(), name.ptr());
    if (!own && PyErr_Occurred()) throw py::error_already_set();
    return own != nullptr;
}

py::object attr_or(py::handle obj, const char* name, py::handle fallback) {
    return value_or(PyObject_GetAttrString(obj.ptr(), name), fallback);
}

py::object attr_or(py::handle obj, py::handle name, py::handle fallback) {
    return value_or(PyObject_GetAttr(obj.ptr(), name.ptr()), fallback);
}

bool contains(py::handle container, py::handle item) {
    return checked(PySequence_Contains(container.ptr(), item.ptr())) == 1;
}

py::str str_of(py::handle obj) {
    return py::reinterpret_steal<py::str>(steal(PyObject_Str(obj.ptr())).release());
}

py::str printable(py::handle obj) {
    return py::reinterpret_steal<py::str>(steal(PyObject_Repr(obj.ptr())).release());
}

namespace {

// The interpreter's own unpacking: the first n items of `value`; `starred`
// keeps what follows in `rest`, otherwise one more item is an error.
std::vector<py::object> unpack_items(py::handle value, size_t n, py::list* rest) {
    PyObject* it = PyObject_GetIter(value.ptr());
    if (!it) {
        // Only what offers no iteration at all is "non-iterable"; the error
        // of an object's own __iter__ passes.
        if (PyErr_ExceptionMatches(PyExc_TypeError) &&
            !PyType_GetSlot(Py_TYPE(value.ptr()), Py_tp_iter) && !PySequence_Check(value.ptr())) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(value.ptr())->tp_name);
        }
        throw py::error_already_set();
    }
    py::object iter = py::reinterpret_steal<py::object>(it);
    std::vector<py::object> items;
    items.reserve(n);
    while (items.size() < n) {
        PyObject* item = PyIter_Next(iter.ptr());
        if (!item) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError,
                             rest ? "not enough values to unpack (expected at least %zd, got %zd)"
                                  : "not enough values to unpack (expected %zd, got %zd)",
                             static_cast<Py_ssize_t>(n), static_cast<Py_ssize_t>(items.size()));
            throw py::error_already_set();
        }
        items.push_back(py::reinterpret_steal<py::object>(item));
    }
    if (rest) {
        *rest = py::reinterpret_steal<py::list>(steal(PySequence_List(iter.ptr())).release());
        return items;
    }
    PyObject* extra = PyIter_Next(iter.ptr());
    if (extra) {
        Py_DECREF(extra);
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)",
                     static_cast<Py_ssize_t>(n));
        throw py::error_already_set();
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return items;
}

}  // namespace

std::vector<py::object> unpack(py::handle value, size_t n) {
    return unpack_items(value, n, nullptr);
}

std::pair<std::vector<py::object>, py::list> unpack_starred(py::handle value, size_t n) {
    py::list rest;
    std::vector<py::object> items = unpack_items(value, n, &rest);
    return {std::move(items), std::move(rest)};
}

py::object percent(py::handle tmpl, py::handle args) {
    return steal(PyNumber_Remainder(tmpl.ptr(), args.ptr()));
}

py::str format(const char* tmpl, py::handle value) {
    py::object packed = PyTuple_Check(value.ptr()) ? py::reinterpret_borrow<py::object>(value)
                                                   : py::object(py::make_tuple(value));
    return str_of(percent(py::str(tmpl), packed));
}

bool is_instance(py::handle obj, py::handle cls) {
    return checked(PyObject_IsInstance(obj.ptr(), cls.ptr())) == 1;
}

bool is_subclass(py::handle cls, py::handle base) {
    return checked(PyObject_IsSubclass(cls.ptr(), base.ptr())) == 1;
}

py::handle type_type() { return reinterpret_cast<PyObject*>(&PyType_Type); }

namespace {

// Whether type.__new__ would accept `meta` as the class to make: a subtype
// of type whose nearest static base is type itself.
bool plain_metaclass(py::handle meta) {
    if (!PyType_Check(meta.ptr())) return false;
    auto* t = reinterpret_cast<PyTypeObject*>(meta.ptr());
    if (!PyType_IsSubtype(t, &PyType_Type)) return false;
    while (t && PyType_HasFeature(t, Py_TPFLAGS_HEAPTYPE))
        t = static_cast<PyTypeObject*>(PyType_GetSlot(t, Py_tp_base));
    return t == &PyType_Type;
}

}  // namespace

py::object type_new(py::handle meta, py::handle name, py::handle bases, py::handle ns,
                    py::handle kwargs) {
    PyObject* kw = kwargs && !kwargs.is_none() ? kwargs.ptr() : nullptr;
    // The type constructor itself, without looking up and going through
    // type.__new__: classes are made at every subscription of a test model
    // class. Anything it would refuse takes the full call and its error.
    if (plain_metaclass(meta)) {
        py::tuple rest = py::make_tuple(name, bases, ns);
        auto make_type = reinterpret_cast<newfunc>(PyType_GetSlot(&PyType_Type, Py_tp_new));
        return steal(make_type(reinterpret_cast<PyTypeObject*>(meta.ptr()), rest.ptr(), kw));
    }
    py::object make = steal(PyObject_GetAttrString(type_type().ptr(), "__new__"));
    py::tuple args = py::make_tuple(meta, name, bases, ns);
    return steal(PyObject_Call(make.ptr(), args.ptr(), kw));
}

void raise_in_context(py::handle context, py::handle error) {
    PyObject* before = PyErr_GetHandledException();
    PyErr_SetHandledException(context.ptr());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    PyErr_SetHandledException(before);
    Py_XDECREF(before);
    throw py::error_already_set();
}

Closing::~Closing() noexcept(false) {
    if (closed_ || !resource_) return;
    // Dropped: the error that is already on its way is the one to report.
    KeptError kept;
    contain([this] { resource_.attr("close")(); }, [](py::error_already_set&) {});
}

void Closing::close() {
    if (closed_) return;
    closed_ = true;
    resource_.attr("close")();
}

LockGuard::LockGuard(py::object lock) : lock_(std::move(lock)) { lock_.attr("acquire")(); }

LockGuard::~LockGuard() noexcept(false) {
    // A lock that cannot be released (something else released it) is a
    // fault to hear of, but no reason to lose the scope's own result or error.
    KeptError kept;
    contain([this] { lock_.attr("release")(); },
            [this](py::error_already_set& e) { e.discard_as_unraisable(lock_); });
}

}  // namespace tessaly
