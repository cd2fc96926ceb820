// MetaServer: every class it makes is registered under its lower-cased,
// stripped name; a selection finds the first extension serving an executor.
#include "hostrel.hpp"

namespace hostrel {

namespace {

py::object meta_new(const Globals& g, py::object cls, py::object name, py::object bases,
                    py::dict class_dict) {
    auto [key, made] = tessaly::make_keyed_class(cls, name, bases, class_dict);
    if (key.equal(py::str("baseserver"))) return made;
    py::dict servers = g["_SERVERS"];
    if (servers.contains(key))
        tessaly::raise_builtin(PyExc_ValueError,
                               py::str("Сервер с именем %s уже существует").attr("__mod__")(key));
    servers[key] = made;
    return made;
}

// The selection itself; the memo around it is the interpreter's lru_cache.
py::object select_server(const Globals& g, py::object cls, py::object executor,
                         py::object browser_name) {
    py::dict servers = g["_SERVERS"];
    // A view iterator: a registry that grows during the walk stops it with
    // the interpreter's RuntimeError.
    for (py::handle candidate : py::iter(servers.attr("values")())) {
        py::object trial;
        try {
            trial = py::reinterpret_borrow<py::object>(candidate)(executor, browser_name);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            continue;  // an extension that cannot serve this executor
        }
        if (py::bool_(trial.attr("is_match")()))
            return py::reinterpret_borrow<py::object>(candidate);
    }
    tessaly::raise_instance(g["ServerError"],
                            py::str("Нет подходящего модуля инфраструктуры для ") +
                                tessaly::mask_password(executor));
}

}  // namespace

py::object make_meta_server(tessaly::ModuleInit& init, const Globals& g) {
    tessaly::ClassBuilder b(init.module, "MetaServer");
    b.base(reinterpret_cast<PyObject*>(&PyType_Type));
    b.staticmethod("__new__", [g](py::object cls, py::object name, py::object bases,
                                  py::dict class_dict) {
        return meta_new(g, cls, name, bases, class_dict);
    });
    py::cpp_function select(
        [g](py::object cls, py::object executor, py::object browser_name) {
            return select_server(g, cls, executor, browser_name);
        },
        py::name("get_server"));
    b.value("get_server", g["lru_cache"](py::int_(128))(select));
    b.method("get_names", [g](py::object cls) {
        return py::list(py::dict(g["_SERVERS"]).attr("keys")());
    });
    b.method("__repr__", [](py::object cls) { return py::str(cls.attr("__name__")); });
    b.alias("__str__", "__repr__");
    return b.build();
}

}  // namespace hostrel
