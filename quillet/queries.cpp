// The query interface of enumeration classes: names, values, positions,
// membership, item access, slicing, joining and the text forms.
#include "quillet.hpp"

namespace quillet {

namespace {

py::object steal_or_throw(PyObject* obj) {
    if (!obj) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(obj);
}

py::object item(py::handle container, py::handle key) {
    return steal_or_throw(PyObject_GetItem(container.ptr(), key.ptr()));
}

bool is_plain_enum_class(py::handle obj) {
    return reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())) == own("mQuillet").ptr();
}

py::list keys(py::object self) {
    py::list out;
    for (py::handle n : key_of(self))
        if (!hidden(n)) out.append(n);
    return out;
}

py::tuple values(py::object self) {
    py::list out;
    for (py::handle n : key_of(self)) out.append(self.attr(n));
    return py::tuple(out);
}

py::object index(py::object self, py::object key) {
    if (is_plain_enum_class(key)) key = key.attr("__name__");
    else if (PyLong_Check(key.ptr())) return item(key_of(self), key);
    return key_of(self).attr("index")(key);
}

bool has(py::object self, py::object key) {
    if (PyLong_Check(key.ptr())) {
        py::int_ zero(0);
        py::int_ length(PyObject_Length(self.ptr()));
        if (PyErr_Occurred()) throw py::error_already_set();
        return key >= zero && key < length;
    }
    if (!PyUnicode_Check(key.ptr())) key = py::str(key);
    return contains(key_of(self), key);
}

py::object slice(py::object self, py::handle key) {
    py::object typOrPz = toolkin("typOrPz");
    py::object int_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyLong_Type));
    Py_ssize_t length = PyObject_Length(self.ptr());
    if (length < 0) throw py::error_already_set();
    py::object start = typOrPz(int_type, key.attr("start"), py::int_(0));
    py::object stop = typOrPz(int_type, key.attr("stop"), py::int_(length));
    py::object step = typOrPz(int_type, key.attr("step"), py::int_(1));
    py::object positions = py::module_::import("builtins").attr("range")(start, stop, step);
    py::object names = key_of(self);
    py::list selected;
    for (py::handle p : positions) selected.append(item(names, p));
    py::tuple chosen(selected);
    py::dict ns;
    for (py::handle n : chosen) ns[n] = self.attr(n);
    ns["__ordo_quillet__"] = chosen;
    return own("Quillet")(ns, py::str(self));
}

py::object get_item(py::object self, py::object key) {
    try {
        if (PySlice_Check(key.ptr())) return slice(self, key);
        if (PyLong_Check(key.ptr())) return item(key_of(self), key);
        if (is_plain_enum_class(key)) return key;
        if (PyUnicode_Check(key.ptr()) && contains(key_of(self), key)) return self.attr(key);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_AttributeError) || e.matches(PyExc_IndexError))
            tessaly::raise_builtin(PyExc_KeyError, key);
        throw;
    }
    tessaly::raise_builtin(PyExc_KeyError, key);
}

py::object get(py::object self, py::object key, py::object pz) {
    if (contains(self, key)) return item(self, key);
    return pz;
}

py::object iterate(py::object self) {
    // Reads `_key` only when the first pair is asked for.
    return tessaly::make_iterator([self, it = py::object()]() mutable -> py::object {
        if (!it) it = steal_or_throw(PyObject_GetIter(key_of(self).ptr()));
        for (;;) {
            PyObject* next = PyIter_Next(it.ptr());
            if (!next) {
                if (PyErr_Occurred()) throw py::error_already_set();
                throw py::stop_iteration();
            }
            py::object name = py::reinterpret_steal<py::object>(next);
            if (hidden(name)) continue;
            return py::make_tuple(name, item(self, name));
        }
    });
}

py::object join(py::object self, py::object value) {
    int r = PyObject_IsInstance(value.ptr(), own("mQuillet").ptr());
    if (r < 0) throw py::error_already_set();
    if (!r) tessaly::raise_builtin(PyExc_TypeError, value);
    py::object name = py::object(self.attr("__name__")) + py::str("_") + py::object(value.attr("__name__"));
    return own("Quillet")(py::arg("base") = py::make_tuple(self, value), py::arg("name") = name);
}

}  // namespace

void add_queries(tessaly::ClassBuilder& meta) {
    meta.method("keys", &keys, py::arg("self"));
    meta.method("values", &values, py::arg("self"));
    meta.method("index", &index, py::arg("self"), py::arg("key"));
    meta.method("get", &get, py::arg("self"), py::arg("key"), py::arg("pz") = py::none());
    meta.method("__len__", [](py::object self) { return py::len(key_of(self)); }, py::arg("self"));
    meta.method("__iter__", &iterate, py::arg("self"));
    meta.method("__contains__", &has, py::arg("self"), py::arg("key"));
    meta.method("__getitem__", &get_item, py::arg("self"), py::arg("key"));
    meta.method("__add__", &join, py::arg("self"), py::arg("value"));
    meta.method("__dir__", [](py::object self) { return py::list(key_of(self)); }, py::arg("self"));
    meta.method("__bool__", [](py::object self) { return py::len(key_of(self)) > 0; },
                py::arg("self"));
    meta.alias("__nonzero__", "__bool__");
    meta.method(
        "__repr__",
        [](py::object self) {
            py::object id = steal_or_throw(PyLong_FromVoidPtr(self.ptr()));
            return py::str("<Quillet(%s): %i>").attr("__mod__")(py::make_tuple(self.attr("__name__"), id));
        },
        py::arg("self"));
    meta.method("__str__", [](py::object self) -> py::object { return self.attr("__name__"); }, py::arg("self"));
    meta.alias("__unicode__", "__str__");
}

}  // namespace quillet
