// MetaBrowser: browser extensions register under their lower-cased, stripped
// class name when they are defined (only those supported on this system),
// and are found again by name.
#include "navicor.hpp"

namespace navicor {

namespace {

// Subclasses of the four types count too. A string is not among them, so has_browser takes
// "chrome" as one name and not letter by letter.
bool is_collection(py::handle value) {
    for (PyTypeObject* t : {&PyList_Type, &PyTuple_Type, &PySet_Type, &PyFrozenSet_Type})
        if (PyObject_TypeCheck(value.ptr(), t)) return true;
    return false;
}

// A collection passes when each member does, nested collections included, and an empty one passes.
// A string is compared as given, without the registry_key step of get_browser, and mobile browsers
// are not looked up; "chrome" passes even when unregistered. Other values are taken as classes and
// must derive from WebBrowser.
bool has_browser(const Globals& g, py::object cls, py::object name) {
    if (is_collection(name)) {
        for (py::handle member : name)
            if (!tessaly::truth(cls.attr("has_browser")(member))) return false;
        return true;
    }
    if (PyUnicode_Check(name.ptr()))
        return tessaly::contains(g["_BROWSERS"], name) || name.equal(py::str("chrome"));
    return tessaly::is_subclass(name, g["WebBrowser"]);
}

// Turns a name into a new browser object, or hands back an object that already is one. The empty
// check comes first, so None and "" raise BrowserError and not the TypeError at the end.
py::object get_browser(const Globals& g, py::object cls, py::object name, py::args arg,
                       py::kwargs args) {
    py::object error = g["BrowserError"];
    if (!tessaly::truth(name))
        tessaly::raise_instance(error, py::str("Не поддерживаемый браузер ") + tessaly::str_of(name));
    if (PyUnicode_Check(name.ptr())) {
        py::object key = tessaly::registry_key(name);
        py::object found = g["_BROWSERS"].attr("get")(key);
        // The mobile registry is asked second: a key present in both gives the web browser.
        if (found.is_none()) found = g["_MOBILE_BROWSERS"].attr("get")(key);
        if (found.is_none()) {
            py::object unsupported = error(py::str("Не поддерживаемый браузер ") + key);
            py::object missing = error(py::str("Модуль браузера ") + key +
                                       py::str(" не обнаружен. Проверь каталог расширений ") +
                                       tessaly::str_of(g["CONFIG"].attr("EXT_DIR_PATH")));
            tessaly::raise_in_context(unsupported, missing);
        }
        return found(*arg, **args);
    }
    // A ready object is returned as it is, and the extra arguments go unused. A browser class,
    // which has_browser accepts, is no instance and ends in the TypeError below.
    if (tessaly::is_instance(name, g["WebBrowser"]) || tessaly::is_instance(name, g["BaseMobile"]))
        return name;
    tessaly::raise_builtin(PyExc_TypeError, name);
}

}  // namespace

py::object make_meta_browser(tessaly::ModuleInit& init, const Globals& g) {
    tessaly::RegistryMeta meta(init, "MetaBrowser");
    // The two bases are made before WebBrowser exists: they stay out before
    // anything else is asked of them.
    meta.registry("_BROWSERS", "Веб-браузер с именем %s уже существует", "WebBrowser")
        .registry("_MOBILE_BROWSERS", "Мобильный браузер с именем %s уже существует", "BaseMobile")
        .unregistered({"webbrowser", "basemobile"})
        .only_if("system_support")
        .names("get_names");
    ClassBuilder& b = meta.builder();
    // Both methods sit on the metaclass, so they are called on a browser class, which arrives as
    // cls. They read WebBrowser and BaseMobile from g only when called, since neither exists yet
    // while the metaclass is being built.
    b.method("has_browser",
             [g](py::object cls, py::object name) { return has_browser(g, cls, name); });
    b.method("get_browser", [g](py::object cls, py::object name, py::args arg, py::kwargs args) {
        return get_browser(g, cls, name, arg, args);
    });
    return meta.build();
}

// An empty class: what matters is its metaclass, which enters the subclasses in _MOBILE_BROWSERS,
// and its use in the instance check of get_browser.
py::object make_base_mobile(tessaly::ModuleInit& init, py::handle meta) {
    ClassBuilder b(init.module, "BaseMobile");
    b.meta(meta);
    return b.build();
}

}  // namespace navicor
