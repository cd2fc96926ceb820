// Mutable enumerations: members added, given new values and removed while
// the program runs, with `_key` kept in member order.
#include "quillet.hpp"

namespace quillet {

namespace {

py::object type_object() { return py::reinterpret_borrow<py::object>(tessaly::type_type()); }

// `_key` is always replaced by a new tuple, through the class's own hook.
void set_key(py::handle self, py::handle names) {
    py::tuple key = py::reinterpret_steal<py::tuple>(PySequence_Tuple(names.ptr()));
    if (!key) throw py::error_already_set();
    if (PyObject_SetAttrString(self.ptr(), "_key", key.ptr()) < 0) throw py::error_already_set();
}

void update(const Globals& g, py::object self, py::object dct) {
    // Everything that can fail on bad input runs before the class changes.
    py::list candidates;
    py::dict origin;  // stripped name -> the key it came from
    for (py::handle key : dct) {
        py::object bare = key.attr("strip")();
        if (!member_name(bare)) continue;
        candidates.append(bare);
        if (!bare.equal(key) && !origin.contains(bare)) origin[bare] = key;
    }
    OrderSettings s = read_settings(dct);
    py::list ordered = sort_names(candidates, s.order, s.key, s.reverse);

    py::list names(key_of(self));
    for (py::handle n : py::iter(ordered))
        if (!contains(names, n)) names.append(n);
    set_key(self, names);

    for (py::handle n : py::iter(names)) {
        py::object raw;
        if (contains(dct, n)) raw = dct[n];
        else if (origin.contains(n)) raw = dct[origin[n]];
        else continue;
        if (PyObject_SetAttr(self.ptr(), n.ptr(), member_value(g, raw).ptr()) < 0)
            throw py::error_already_set();
    }
    set_key(self, key_of(self));
}

void clear(py::object self) {
    py::object names = self.attr("keys")();
    set_key(self, py::tuple());
    for (py::handle n : names)
        if (PyObject_DelAttr(self.ptr(), n.ptr()) < 0) throw py::error_already_set();
}

void assign(py::object self, py::object attr, py::object val) {
    type_object().attr("__setattr__")(self, attr, val);
    py::object names = key_of(self);
    if (contains(names, attr)) return;
    // Names starting with "_" (such as `_key`) stay plain class attributes;
    // so does the empty name, which no member could carry.
    if (!PyUnicode_Check(attr.ptr()) || PyUnicode_GetLength(attr.ptr()) == 0 ||
        PyUnicode_ReadChar(attr.ptr(), 0) == '_')
        return;
    py::list longer(names);
    longer.append(attr);
    set_key(self, longer);
}

void remove(py::object self, py::object attr) {
    type_object().attr("__delattr__")(self, attr);
    py::object names = key_of(self);
    if (!contains(names, attr)) return;
    py::list shorter(names);
    if (PySequence_DelItem(shorter.ptr(), py::cast<Py_ssize_t>(shorter.attr("index")(attr))) < 0)
        throw py::error_already_set();
    set_key(self, shorter);
}

void del_item(py::object self, py::object item) {
    if (PyObject_DelAttr(self.ptr(), item.ptr()) < 0) throw py::error_already_set();
}

}  // namespace

void add_mutant(tessaly::ClassBuilder& meta, const Globals& g) {
    meta.method("update", [g](py::object self, py::object dct) { update(g, self, dct); },
                py::arg("self"), py::arg("dct"));
    meta.method("clear", &clear, py::arg("self"));
    meta.method("__setattr__", &assign, py::arg("self"), py::arg("attr"), py::arg("val"));
    meta.method("__delattr__", &remove, py::arg("self"), py::arg("attr"));
    meta.method("__delitem__", &del_item, py::arg("self"), py::arg("item"));
}

}  // namespace quillet
