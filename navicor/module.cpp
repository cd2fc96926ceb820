// Browser installations: the registry of browser extensions, WebBrowser,
// the remote command connection, BrowserSet and the BROWSERS item.
#include "navicor.hpp"

// The standard library, the client and the modules below this one.
static void bind_imports(tessaly::ModuleInit& init) {
    namespace py = pybind11;
    init.bind_import("os");
    init.bind_import("tarfile");
    init.bind_import("urllib3");
    init.bind_import("weakref");
    init.bind_from("zipfile", "ZipFile");
    init.bind_from("uuid", "uuid4");
    init.bind_from("functools", "lru_cache");
    init.bind("webdriver", py::module_::import("selenium.webdriver"));
    init.bind_from("selenium.webdriver.remote.remote_connection", "RemoteConnection");
    init.bind_from("hostrel", "BaseServer");
    for (const char* name : {"CONFIG", "AUTH_METHOD", "ItemConfig", "serial_list", "deserial_set"})
        init.bind_from("parameter", name);
    for (const char* name :
         {"BrowserError", "BrowserVersionError", "AuthError", "InstallError", "ServerError"})
        init.bind_from("errors", name);
    for (const char* name : {"Version", "rMkDir", "get_exec_prog", "print_progress", "get_platform",
                             "udalit", "download", "linux_browser_version", "mac_browser_version",
                             "win_browser_version"})
        init.bind_from("toolkin", name);
}

TESSALY_MODULE(navicor, exec_navicor)

static void exec_navicor(tessaly::ModuleInit& init) {
    namespace py = pybind11;
    navicor::Globals g = navicor::Globals::of(init.module);
    bind_imports(init);
    init.bind("__all__", py::make_tuple("WebBrowser", "BaseMobile", "install"));
    // One lock per archive path, shared by all installs; in the namespace,
    // where the collector sees it.
    init.bind("_INSTALL_LOCKS", py::dict());
    init.def_fn(
        "install",
        [g](py::object url, py::object install_path, py::object install_files,
            py::object sha256) {
            return navicor::install(g, g.dict_at("_INSTALL_LOCKS"), url, install_path,
                                    install_files, sha256);
        },
        py::arg("url"), py::arg("install_path"), py::arg("install_files") = py::none(),
        py::arg("sha256") = py::none());
    init.def_fn("get_base_auth_data", [g]() { return navicor::get_base_auth_data(g); });
    // Taken before anything else runs: no child may inherit it.
    navicor::take_watch_pipe(g);
    // A browser extension tells the run's watcher of its driver as soon as
    // the driver has started, with the driver's own temporary folder.
    init.def_fn(
        "_watch_group",
        [g](pid_t group, py::object folder) { navicor::watch_group(g, group, folder); },
        py::arg("group"), py::arg("folder") = py::str(""));
    // A session folder is told by its name before it is made, again once it
    // is made (before anything is put into it), and forgotten once the
    // extension has removed it.
    for (auto [name, kind] : {std::pair{"_name_folder", '?'}, std::pair{"_watch_folder", '+'},
                              std::pair{"_forget_folder", '-'}})
        init.def_fn(
            name, [g, kind = kind](py::object folder) { navicor::watch_folder(g, folder, kind); },
            py::arg("folder"));
    init.bind("_WORKER_COUNT", py::none());
    init.def_fn("count_process", [g]() { return navicor::count_process(g); });
    init.bind("_BROWSERS", py::dict());
    init.bind("_MOBILE_BROWSERS", py::dict());
    py::object meta = navicor::make_meta_browser(init, g);
    init.bind("MetaBrowser", meta);
    init.bind("BaseMobile", navicor::make_base_mobile(init, meta));
    init.bind("BrowserRemoteConnection", navicor::make_remote_connection(init, g));
    init.bind("LimitedConnection", navicor::make_limited_connection(init, g));
    init.bind("WebBrowser", navicor::make_web_browser(init, g, meta));
    init.bind("BrowserSet", navicor::make_browser_set(init, g));
    navicor::register_browsers_item(init, g);
}
