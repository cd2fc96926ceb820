// SCOPE: the one data scope of each name, holding the variables that the
// actions of a test share.
#include "parts.hpp"
#include "selectors.hpp"
#include "support.hpp"

namespace grammel {

namespace {

const char* const SLASH_MESSAGE =
    "Символ / запрещено использовать в идентификаторах пространств имён";

// The scope's own fields, read and written past the class's attribute hooks.
py::object field(py::handle self, const char* name) {
    PyObject* v = PyObject_GenericGetAttr(self.ptr(), py::str(name).ptr());
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

void set_field(py::handle self, py::handle name, py::handle value) {
    if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()) < 0)
        throw py::error_already_set();
}

bool has_field(py::handle self, const char* name) {
    PyObject* v = PyObject_GenericGetAttr(self.ptr(), py::str(name).ptr());
    if (v) {
        Py_DECREF(v);
        return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
    PyErr_Clear();
    return false;
}

// "_name" or "_data": the two names that are fields, never variables.
const char* field_name(py::handle item) {
    for (const char* name : {"_name", "_data"}) {
        bool eq = tessaly::compare(item, py::str(name), Py_EQ);
        if (eq) return name;
    }
    return nullptr;
}

bool is_dunder(py::handle item) {
    if (!PyUnicode_Check(item.ptr())) return false;
    py::str s = py::reinterpret_borrow<py::str>(item);
    return py::len(s) > 4 && tessaly::truth(s.attr("startswith")("__")) &&
           tessaly::truth(s.attr("endswith")("__"));
}

// The registered scope of a name, made and registered when it is new. The
// new scope gets its fields before it is published, and the registry insert
// is one step under the GIL: two threads asking for one new name at once get
// the same, initialised scope.
py::object scope_new(py::object cls, py::object name) {
    py::str key = tokenize(name, true);
    if (tessaly::contains(key, py::str("/")))
        tessaly::raise_builtin(PyExc_ValueError, py::str(SLASH_MESSAGE));
    py::dict registry = module_dict("_DATA_SCOPE");
    PyObject* found = PyDict_GetItemWithError(registry.ptr(), key.ptr());
    if (found) return py::reinterpret_borrow<py::object>(found);
    if (PyErr_Occurred()) throw py::error_already_set();

    py::object fresh = py::reinterpret_borrow<py::object>(
                           reinterpret_cast<PyObject*>(&PyBaseObject_Type))
                           .attr("__new__")(cls);
    set_field(fresh, py::str("_name"), key);
    set_field(fresh, py::str("_data"), py::dict());
    PyObject* winner = PyDict_SetDefault(registry.ptr(), key.ptr(), fresh.ptr());
    if (!winner) throw py::error_already_set();
    return py::reinterpret_borrow<py::object>(winner);
}

// The variable `item` of the data, or a null object. The data is the field
// as it stands, any mapping (a copy would lose what is written into it).
py::object variable(py::handle data, py::handle item) {
    if (PyDict_Check(data.ptr())) {
        PyObject* v = PyDict_GetItemWithError(data.ptr(), item.ptr());
        if (v) return py::reinterpret_borrow<py::object>(v);
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::object();
    }
    PyObject* v = PyObject_GetItem(data.ptr(), item.ptr());
    if (v) return py::reinterpret_steal<py::object>(v);
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw py::error_already_set();
    PyErr_Clear();
    return py::object();
}

py::object scope_get(py::object self, py::object item) {
    py::list defaults;
    if (PyTuple_Check(item.ptr())) {
        auto [first, rest] = tessaly::unpack_starred(item, 1);
        item = first[0];
        defaults = rest;
    }
    if (const char* name = field_name(item)) tessaly::raise_builtin(PyExc_AttributeError, py::str(name));
    if (py::object v = variable(field(self, "_data"), item)) return v;
    if (defaults.size()) return defaults[defaults.size() - 1];
    // Protocol probes (copy, pickle, hasattr of hooks) are no variables.
    if (is_dunder(item)) tessaly::raise_builtin(PyExc_AttributeError, item);
    return module_attr("LazyArg")(field(self, "_name"), item);
}

}  // namespace

static void init_scope(py::object self, py::object name) {
    if (!has_field(self, "_name")) set_field(self, py::str("_name"), tokenize(name, true));
    if (!has_field(self, "_data")) set_field(self, py::str("_data"), py::dict());
}

// `item in self._data`, by the container's own answer: the field may be
// replaced by any object, and the dict API takes nothing but a dict.
static auto scope_contains(py::object self, py::object item) {
    return tessaly::contains(field(self, "_data"), item);
}

static auto scope_repr(py::object self) {
    return tessaly::format("SCOPE: <%s>", py::make_tuple(tessaly::str_of(self)));
}

static auto scope_dir(py::object self) {
    py::list names(field(self, "_data").attr("keys")());
    for (const char* n : {"keys", "values", "clear"}) names.append(py::str(n));
    names.attr("sort")();
    return names;
}

static void scope_setattr(py::object self, py::object item, py::object val) {
    if (const char* name = field_name(item)) {
        set_field(self, py::str(name), val);
        return;
    }
    if (PyObject_SetItem(field(self, "_data").ptr(), item.ptr(), val.ptr()) < 0)
        throw py::error_already_set();
}

void bind_scope(ModuleInit& init) {
    ClassBuilder b(init.module, "SCOPE");
    b.staticmethod("__new__", &scope_new, py::arg("cls"), py::arg("name") = "");
    b.init(&init_scope, py::arg("self"), py::arg("name") = "");
    b.method("keys", [](py::object self) { return field(self, "_data").attr("keys")(); });
    b.method("values", [](py::object self) { return field(self, "_data").attr("values")(); });
    b.method("clear", [](py::object self) { field(self, "_data").attr("clear")(); });
    b.method("__contains__", &scope_contains);
    b.method("__len__", [](py::object self) { return py::len(field(self, "_data")); });
    b.method("__str__", [](py::object self) { return py::str(field(self, "_name")); });
    b.method("__repr__", &scope_repr);
    b.method("__getattr__", &scope_get);
    b.alias("__getitem__", "__getattr__");
    b.method("__dir__", &scope_dir);
    b.method("__setattr__", &scope_setattr);
    b.alias("__setitem__", "__setattr__");
    // A scope is the one object of its name: iterating gives its variable
    // names, and a copy (a test body being copied) is the scope itself.
    b.method("__iter__", [](py::object self) { return py::iter(field(self, "_data")); });
    b.method("__copy__", [](py::object self, py::args, py::kwargs) { return self; });
    b.alias("__deepcopy__", "__copy__");
    // Pickled by name: loading gives the scope of that name (the default
    // form would make the unnamed scope and overwrite its fields).
    b.method("__reduce__", [](py::object self) {
        return py::make_tuple(py::type::of(self), py::make_tuple(field(self, "_name")));
    });
    init.bind("SCOPE", b.build());
}

}  // namespace grammel
