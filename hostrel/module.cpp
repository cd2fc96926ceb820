// Remote WebDriver hubs: the registry of server extensions and their base.
#include "hostrel.hpp"

// Fills the module in order of dependence: imported names and the empty _SERVERS come first
// because building the classes already looks up lru_cache through g, and the metaclass precedes
// BaseServer, which is made with it.
TESSALY_MODULE(hostrel, exec_hostrel)

static void exec_hostrel(tessaly::ModuleInit& init) {
    namespace py = pybind11;
    hostrel::Globals g = hostrel::Globals::of(init.module);
    init.bind_from("functools", "lru_cache");
    init.bind_from("selenium.webdriver.remote.file_detector", "LocalFileDetector");
    init.bind_from("parameter", "CONFIG");
    init.bind_from("errors", "ServerError");
    init.bind_from("toolkin", "get_api_json");
    init.bind("__all__", py::make_tuple("BaseServer"));
    init.bind("_SERVERS", py::dict());
    py::object meta = hostrel::make_meta_server(init, g);
    init.bind("MetaServer", meta);
    init.bind("BaseServer", hostrel::make_base_server(init, g, meta));
}
