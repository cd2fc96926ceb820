// MetaBrowser: browser extensions register under their lower-cased, stripped
// class name when they are defined, and are found again by name.
#include "navicor.hpp"

namespace navicor {

namespace {

bool is_collection(py::handle value) {
    for (PyTypeObject* t : {&PyList_Type, &PyTuple_Type, &PySet_Type, &PyFrozenSet_Type})
        if (PyObject_TypeCheck(value.ptr(), t)) return true;
    return false;
}

py::object meta_new(const Globals& g, py::object cls, py::object name, py::object bases,
                    py::dict class_dict) {
    auto [key, made] = tessaly::make_keyed_class(cls, name, bases, class_dict);
    // The two bases stay out of the registry; they are also made before
    // WebBrowser exists, so nothing below may be reached for them.
    if (key.equal(py::str("webbrowser")) || key.equal(py::str("basemobile"))) return made;
    if (!py::bool_(made.attr("system_support")())) return made;
    auto add = [&](const char* registry, const char* message) {
        py::dict reg = g[registry];
        if (reg.contains(key))
            tessaly::raise_builtin(PyExc_ValueError, format(message, key));
        reg[key] = made;
    };
    if (PyObject_IsSubclass(made.ptr(), g["WebBrowser"].ptr()) == 1)
        add("_BROWSERS", "Веб-браузер с именем %s уже существует");
    else if (PyObject_IsSubclass(made.ptr(), g["BaseMobile"].ptr()) == 1)
        add("_MOBILE_BROWSERS", "Мобильный браузер с именем %s уже существует");
    return made;
}

bool has_browser(const Globals& g, py::object cls, py::object name) {
    if (is_collection(name)) {
        for (py::handle member : name)
            if (!py::bool_(cls.attr("has_browser")(member))) return false;
        return true;
    }
    if (PyUnicode_Check(name.ptr()))
        return py::dict(g["_BROWSERS"]).contains(name) || name.equal(py::str("chrome"));
    int sub = PyObject_IsSubclass(name.ptr(), g["WebBrowser"].ptr());
    if (sub < 0) throw py::error_already_set();
    return sub == 1;
}

// Raise `second` while `first` is being handled, so it carries `first` as
// its context, as a raise inside an except block does.
[[noreturn]] void raise_in_context(py::object first, py::object second) {
    PyObject* before = PyErr_GetHandledException();
    PyErr_SetHandledException(first.ptr());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(second.ptr())), second.ptr());
    PyErr_SetHandledException(before);
    Py_XDECREF(before);
    throw py::error_already_set();
}

py::object get_browser(const Globals& g, py::object cls, py::object name, py::args arg,
                       py::kwargs args) {
    py::object error = g["BrowserError"];
    if (!py::bool_(name))
        tessaly::raise_instance(error, py::str("Не поддерживаемый браузер ") + py::str(name));
    if (PyUnicode_Check(name.ptr())) {
        py::object key = tessaly::registry_key(name);
        py::object found = py::dict(g["_BROWSERS"]).attr("get")(key);
        if (found.is_none()) found = py::dict(g["_MOBILE_BROWSERS"]).attr("get")(key);
        if (found.is_none()) {
            py::object unsupported = error(py::str("Не поддерживаемый браузер ") + key);
            py::object missing = error(py::str("Модуль браузера ") + key +
                                       py::str(" не обнаружен. Проверь каталог расширений ") +
                                       py::str(g["CONFIG"].attr("EXT_DIR_PATH")));
            raise_in_context(unsupported, missing);
        }
        return found(*arg, **args);
    }
    if (py::isinstance(name, g["WebBrowser"]) || py::isinstance(name, g["BaseMobile"]))
        return name;
    tessaly::raise_builtin(PyExc_TypeError, name);
}

}  // namespace

py::object make_meta_browser(tessaly::ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "MetaBrowser");
    b.base(reinterpret_cast<PyObject*>(&PyType_Type));
    b.staticmethod("__new__", [g](py::object cls, py::object name, py::object bases,
                                  py::dict class_dict) {
        return meta_new(g, cls, name, bases, class_dict);
    });
    b.method("has_browser",
             [g](py::object cls, py::object name) { return has_browser(g, cls, name); });
    b.method("get_browser", [g](py::object cls, py::object name, py::args arg, py::kwargs args) {
        return get_browser(g, cls, name, arg, args);
    });
    b.method("get_names", [g](py::object cls) {
        return py::tuple(py::list(py::dict(g["_BROWSERS"]).attr("keys")()));
    });
    b.method("__repr__", [](py::object cls) { return py::str(cls.attr("__name__")); });
    b.alias("__str__", "__repr__");
    return b.build();
}

py::object make_base_mobile(tessaly::ModuleInit& init, py::handle meta) {
    ClassBuilder b(init.module, "BaseMobile");
    b.meta(meta);
    return b.build();
}

}  // namespace navicor
