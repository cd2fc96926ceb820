// The store: CONFIG, whose metaclass MetaConfig turns attribute and item
// access into reads and guarded assignments of the declared items.
#include "parameter.hpp"

namespace parameter {

namespace {

py::object parameter_error(const Globals& g) { return g["ParameterError"]; }

py::object read(const Globals& g, py::object name) {
    py::dict registry = g.dict_at("_CONFIG_ITEM_DATA");
    PyObject* found = PyDict_GetItemWithError(registry.ptr(), name.ptr());
    if (!found) {
        if (PyErr_Occurred()) throw py::error_already_set();
        tessaly::raise_instance(parameter_error(g), name);
    }
    // Held before the next look-up: a key's __eq__ there may drop the item
    // from the registry.
    py::object item = py::reinterpret_borrow<py::object>(found);
    py::dict values = g.dict_at("_CONFIG_DATA");
    PyObject* value = PyDict_GetItemWithError(values.ptr(), name.ptr());
    if (value) return py::reinterpret_borrow<py::object>(value);
    if (PyErr_Occurred()) throw py::error_already_set();
    return item.attr("default");
}

// A value as the messages show it: through the item's serializer, except for
// a secret item, whose values are never shown; passwords in addresses are
// masked, also in a value of the wrong type (bytes, a list of addresses).
// repr() of the value, or its type's name where even that fails (an int
// too long to convert to text).
py::object repr_or_type_name(py::handle value) {
    try {
        return tessaly::printable(value);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    return py::str("<") + py::str(py::type::of(value).attr("__name__")) + py::str(">");
}

// A refused text is shown as it was typed (its serializer may not make
// sense of it), and any value is cut to a readable length.
constexpr Py_ssize_t kShownLength = 80;

py::object shown(const Globals& g, py::handle item, py::handle name, py::handle value,
                 bool as_typed = false) {
    py::object secret = g["_SECRET_ITEMS"];
    if (contains(secret, name)) return py::str("***");
    py::object form;
    if (as_typed && PyUnicode_Check(value.ptr())) {
        form = py::reinterpret_borrow<py::object>(value);
    } else {
        try {
            form = str_of(item.attr("serialize")(value));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            form = py::none();
        }
        if (form.is_none()) form = repr_or_type_name(value);
    }
    py::str masked = tessaly::mask_password(form);
    if (py::len(masked) <= kShownLength) return masked;
    return py::object(masked[py::slice(0, kShownLength - 1, 1)]) + py::str("\u2026");
}

py::object allowed(py::handle data_type) {
    py::list names;
    for (py::handle n : data_type.attr("keys")()) names.append(str_of(n));
    return py::str(", ").attr("join")(names);
}

bool accepts_type(const Globals& g, py::handle value, py::handle data_type) {
    if (tessaly::is_instance(value, data_type)) return true;
    return truth(g["is_quillet"](data_type)) && contains(data_type, value);
}

void assign(const Globals& g, py::object name, py::object value) {
    py::dict registry = g.dict_at("_CONFIG_ITEM_DATA");
    PyObject* found = PyDict_GetItemWithError(registry.ptr(), name.ptr());
    if (!found) {
        if (PyErr_Occurred()) throw py::error_already_set();
        tessaly::raise_instance(parameter_error(g),
                                py::str("Неизвестный параметр ") + str_of(name));
    }
    py::object item = py::reinterpret_borrow<py::object>(found);
    py::object data_type = item.attr("data_type");

    py::object converted;
    bool failed = false;
    try {
        converted = item.attr("desirialize")(value);
    } catch (py::error_already_set& e) {
        // Only ordinary failures become the store's message; an interrupt or
        // an exit request passes through.
        if (!e.matches(PyExc_Exception)) throw;
        failed = true;
    }
    if (failed)
        tessaly::raise_instance(parameter_error(g), py::str("Неверное значение ") +
                                                        shown(g, item, name, value, true) +
                                                        py::str(" парамера ") + str_of(name));

    bool listed = tessaly::has_attr(data_type, "keys");
    if (!accepts_type(g, converted, data_type)) {
        py::object message = py::str("Неверный тип значения ") + shown(g, item, name, converted) +
                             py::str(" для парамера ") + str_of(name);
        if (listed) message = message + py::str(". \n Доступные значения: ") + allowed(data_type);
        tessaly::raise_instance(parameter_error(g), message);
    }

    py::dict values = g.dict_at("_CONFIG_DATA");
    if (values.contains(name) && truth(item.attr("read_only")))
        raise_message(PyExc_OSError, py::str("Невозможно изменить параметр"));

    if (!truth(item.attr("validator")(converted))) {
        py::object message = py::str("Не валидное значение ") + shown(g, item, name, converted) +
                             py::str(" парамера ") + str_of(name);
        if (listed) message = message + py::str(" \n Доступные значения: ") + allowed(data_type);
        tessaly::raise_instance(parameter_error(g), message);
    }
    values[name] = converted;
}

}  // namespace

void define_store(tessaly::ModuleInit& init, const Globals& g) {
    py::object meta =
        tessaly::ClassBuilder(init.module, "MetaConfig")
            .base(reinterpret_cast<PyObject*>(&PyType_Type))
            .method("__getattr__", [g](py::object cls, py::object item) { return read(g, item); },
                    py::arg("self"), py::arg("item"))
            .alias("__getitem__", "__getattr__")
            .method("__setattr__",
                    [g](py::object cls, py::object item, py::object val) { assign(g, item, val); },
                    py::arg("self"), py::arg("item"), py::arg("val"))
            .alias("__setitem__", "__setattr__")
            .method("__dir__", [g](py::object cls) { return py::list(g["_CONFIG_ITEM_DATA"]); })
            .method("__iter__", [g](py::object cls) { return py::iter(g["_CONFIG_ITEM_DATA"]); })
            .method("__contains__",
                    [g](py::object cls, py::object item) {
                        return contains(g["_CONFIG_ITEM_DATA"], item);
                    })
            .method("__len__", [g](py::object cls) { return py::len(g["_CONFIG_ITEM_DATA"]); })
            .method("__repr__", [](py::object cls) { return py::str("CONFIG"); })
            .build();
    init.bind("MetaConfig", meta);

    py::object config =
        tessaly::ClassBuilder(init.module, "CONFIG")
            .meta(meta)
            // Never instantiated: calling it gives the store itself.
            .staticmethod("__new__",
                          [](py::object cls, py::args, py::kwargs) { return cls; })
            .build();
    init.bind("CONFIG", config);
}

}  // namespace parameter
