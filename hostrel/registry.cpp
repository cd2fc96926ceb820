// MetaServer: every class it makes is registered under its lower-cased,
// stripped name; a selection finds the first extension serving an executor.
#include "hostrel.hpp"

namespace hostrel {

namespace {

// The selection itself; the memo around it is the interpreter's lru_cache.
py::object select_server(const Globals& g, py::object cls, py::object executor,
                         py::object browser_name) {
    py::object servers = g["_SERVERS"];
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
        if (tessaly::truth(trial.attr("is_match")()))
            return py::reinterpret_borrow<py::object>(candidate);
    }
    tessaly::raise_instance(g["ServerError"],
                            py::str("Нет подходящего модуля инфраструктуры для ") +
                                tessaly::mask_password(executor));
}

}  // namespace

py::object make_meta_server(tessaly::ModuleInit& init, const Globals& g) {
    tessaly::RegistryMeta meta(init, "MetaServer");
    meta.registry("_SERVERS", "Сервер с именем %s уже существует")
        .unregistered({"baseserver"})
        .names("get_names", /*as_list=*/true);
    py::cpp_function select(
        [g](py::object cls, py::object executor, py::object browser_name) {
            return select_server(g, cls, executor, browser_name);
        },
        py::name("get_server"));
    meta.builder().value("get_server", g["lru_cache"](py::int_(128))(select));
    return meta.build();
}

}  // namespace hostrel
