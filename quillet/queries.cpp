// The query interface of enumeration classes: names, values, positions,
// membership, item access, slicing, joining and the text forms.
#include "quillet.hpp"

namespace quillet {

namespace {

using tessaly::steal;

// On an enumeration class this runs the metaclass's `__getitem__`, hence get_item; on `_key` it is
// plain tuple indexing, where -1 is the last name.
py::object item(py::handle container, py::handle key) {
    return steal(PyObject_GetItem(container.ptr(), key.ptr()));
}

// Compares the metaclass by identity, so mutable enumerations, whose metaclass is derived from
// mQuillet, do not count.
bool is_plain_enum_class(const Globals& g, py::handle obj) {
    return reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())) == g["mQuillet"].ptr();
}

py::list keys(py::object self) {
    py::list out;
    for (py::handle n : key_of(self))
        if (!hidden(n)) out.append(n);
    return out;
}

// Follows `_key`, so it includes the values of underscore names that keys() skips.
py::tuple values(py::object self) {
    py::list out;
    for (py::handle n : key_of(self)) out.append(self.attr(n));
    return py::tuple(out);
}

// Works both ways: for members A, B, index("B") gives 1 and index(1) gives "B". An enumeration
// class stands for its `__name__`. An unknown name raises the tuple's ValueError.
py::object index(const Globals& g, py::object self, py::object key) {
    if (is_plain_enum_class(g, key)) key = key.attr("__name__");
    else if (PyLong_Check(key.ptr())) return item(key_of(self), key);
    return key_of(self).attr("index")(key);
}

bool has(py::object self, py::object key) {
    if (PyLong_Check(key.ptr())) {
        py::int_ zero(0);
        Py_ssize_t n = PyObject_Length(self.ptr());
        if (n < 0) throw py::error_already_set();
        py::int_ length(n);
        // Integers test as positions, and negatives are outside: with three members 2 is in, 3 and
        // -1 are not. Comparing Python integers avoids overflow on huge keys.
        return key >= zero && key < length;
    }
    if (!PyUnicode_Check(key.ptr())) key = py::str(key);
    return contains(key_of(self), key);
}

py::object slice(const Globals& g, py::object self, py::handle key) {
    py::object convert_or = g["typOrPz"];
    py::object int_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyLong_Type));
    Py_ssize_t length = PyObject_Length(self.ptr());
    if (length < 0) throw py::error_already_set();
    py::object start = convert_or(int_type, key.attr("start"), py::int_(0));
    py::object stop = convert_or(int_type, key.attr("stop"), py::int_(length));
    py::object step = convert_or(int_type, key.attr("step"), py::int_(1));
    py::object positions = tessaly::builtin("range")(start, stop, step);
    py::object names = key_of(self);
    py::list selected;
    // Positions are looked up one by one, so one outside `_key` raises IndexError, which get_item
    // turns into KeyError.
    for (py::handle p : positions) selected.append(item(names, p));
    py::tuple chosen(selected);
    py::dict ns;
    for (py::handle n : chosen) ns[n] = self.attr(n);
    // Without this entry create would sort the names alphabetically. For A, B, C the slice [0:3:2]
    // picks positions 0 and 2 and gives A, C in that order.
    ns["__ordo_quillet__"] = chosen;
    return g["Quillet"](ns, py::str(self));
}

// An integer yields the name at that position, a text yields the member's value, and a plain
// enumeration class is returned as it is, with no membership test.
py::object get_item(const Globals& g, py::object self, py::object key) {
    try {
        if (PySlice_Check(key.ptr())) return slice(g, self, key);
        if (PyLong_Check(key.ptr())) return item(key_of(self), key);
        if (is_plain_enum_class(g, key)) return key;
        // Testing `_key` first keeps ordinary class attributes, such as `__name__`, out of reach
        // of item access.
        if (PyUnicode_Check(key.ptr()) && contains(key_of(self), key)) return self.attr(key);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_AttributeError) || e.matches(PyExc_IndexError))
            tessaly::raise_builtin(PyExc_KeyError, key);
        throw;
    }
    // Unknown names and keys of other types end here.
    tessaly::raise_builtin(PyExc_KeyError, key);
}

py::object get(py::object self, py::object key, py::object pz) {
    // Membership is decided by has, so a negative position gives `pz` although direct indexing
    // accepts it.
    if (contains(self, key)) return item(self, key);
    return pz;
}

// One pair (name, value) of the walk over the members. The class and the
// walk over its names are held by the generator, so a class that keeps its
// own iterator is still freed by the garbage collector.
py::object next_pair(py::handle held, const tessaly::Signal& signal) {
    if (signal.thrown()) signal.raise();
    py::list state = py::reinterpret_borrow<py::list>(held);
    py::object self = state[0];
    py::object it = state[1];
    // Reads `_key` only when the first pair is asked for.
    if (it.is_none()) {
        // The iterator holds the current `_key` tuple. A mutable class replaces that tuple on
        // change, so a running walk misses added names and raises KeyError on reaching a removed
        // one.
        it = steal(PyObject_GetIter(key_of(self).ptr()));
        state[1] = it;
    }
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
}

// Iteration yields (name, value) pairs, whereas `in` tests names or positions.
py::object iterate(py::object self) {
    py::list state;
    state.append(self);
    state.append(py::none());
    return tessaly::make_generator(&next_pair, state);
}

py::object join(const Globals& g, py::object self, py::object value) {
    if (!tessaly::is_instance(value, g["mQuillet"])) tessaly::raise_builtin(PyExc_TypeError, value);
    py::object name = py::object(self.attr("__name__")) + py::str("_") + py::object(value.attr("__name__"));
    // Passing both classes as bases makes create merge them: the left one's names come first, and
    // its value wins for a shared name. The result derives from Quillet, not from either operand.
    return g["Quillet"](py::arg("base") = py::make_tuple(self, value), py::arg("name") = name);
}

py::str describe(py::object self) {
    // The object's address tells apart classes that share a name.
    py::object id = steal(PyLong_FromVoidPtr(self.ptr()));
    return tessaly::format("<Quillet(%s): %i>", py::make_tuple(self.attr("__name__"), id));
}

py::object name_of(py::object self) { return self.attr("__name__"); }
// Counts underscore names too, which keeps it in step with the positions that has and get_item
// accept.
size_t length(py::object self) { return py::len(key_of(self)); }
py::list names(py::object self) { return py::list(key_of(self)); }
// An enumeration without members, Quillet itself included, tests false.
bool not_empty(py::object self) { return py::len(key_of(self)) > 0; }

}  // namespace

// Registered on the metaclass, so len(), `in` and indexing work on the enumeration classes
// themselves.
void add_queries(tessaly::ClassBuilder& meta, const Globals& g) {
    meta.method("keys", &keys, py::arg("self"));
    meta.method("values", &values, py::arg("self"));
    meta.method("index", [g](py::object self, py::object key) { return index(g, self, key); },
                py::arg("self"), py::arg("key"));
    meta.method("get", &get, py::arg("self"), py::arg("key"), py::arg("pz") = py::none());
    meta.method("__len__", &length, py::arg("self"));
    meta.method("__iter__", &iterate, py::arg("self"));
    meta.method("__contains__", &has, py::arg("self"), py::arg("key"));
    meta.method("__getitem__",
                [g](py::object self, py::object key) { return get_item(g, self, key); },
                py::arg("self"), py::arg("key"));
    meta.method("__add__",
                [g](py::object self, py::object value) { return join(g, self, value); },
                py::arg("self"), py::arg("value"));
    meta.method("__dir__", &names, py::arg("self"));
    meta.method("__bool__", &not_empty, py::arg("self"));
    meta.alias("__nonzero__", "__bool__");
    meta.method("__repr__", &describe, py::arg("self"));
    meta.method("__str__", &name_of, py::arg("self"));
    meta.alias("__unicode__", "__str__");
}

}  // namespace quillet
