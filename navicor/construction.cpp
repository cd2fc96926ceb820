// Construction of a browser-extension object: identity and empty fields,
// local or remote, the version the session uses, and the binary and driver
// checks.
#include "navicor.hpp"

namespace navicor {

namespace {

// Picks the server class for the configured address and browser, creates the server and refuses
// the session when its free quota cannot hold the workers still to start. It must run before the
// version is chosen, because the remote version lookups read _server_object.
void choose_remote_server(const Globals& g, py::object self) {
    py::object config = g["CONFIG"];
    py::object server_class =
        g["BaseServer"].attr("get_server")(config.attr("REMOTE_EXECUTOR"), self.attr("browser_name"));
    // The class stands in until the instance replaces it below; if the constructor raises, the
    // attribute keeps the class.
    self.attr("_server_object") = server_class;
    py::object server = server_class(config.attr("REMOTE_EXECUTOR"), self.attr("browser_name"));
    self.attr("_server_object") = server;
    auto [total, busy] = tessaly::unpack<2>(server.attr("quota"));
    py::object free = total - busy;
    // The workers already running hold their sessions; the others must fit.
    py::object wanted = py::object(config.attr("THREADS")) - g["count_process"]();
    // With a quota of 10, 4 busy, THREADS at 8 and 3 workers running, 6 are free and 5 wanted, so
    // it passes. With none running, 8 are wanted and it raises. An exact fit passes.
    if (tessaly::compare(free, wanted, Py_LT))
        tessaly::raise_instance(
            g["ServerError"],
            format("Превышение квоты сервера %s\n Сейчас доступно только %i потоков.",
                   py::make_tuple(tessaly::mask_password(server.attr("executor")), free)));
}

[[noreturn]] void not_installed(const Globals& g, py::object self) {
    tessaly::raise_instance(g["BrowserVersionError"],
                            py::str("Браузер ") + py::str(self.attr("browser_name")) +
                                py::str(" версии ") + py::str(self.attr("_version")) +
                                py::str(" не установлен!"));
}

// The check reads binary_location back after the setter, so an install that yields no usable
// location ends in the "not installed" error.
void install_and_locate(const Globals& g, py::object self) {
    self.attr("set_binary_location")(self.attr("install_browser")());
    if (!tessaly::truth(self.attr("binary_location"))) not_installed(g, self);
}

// Handles a version the user named. Locally a missing version is installed; remotely nothing can
// be installed from here, so a version the server does not offer is an error that lists those it
// does.
void requested_version(const Globals& g, py::object self, bool local) {
    py::object version = self.attr("_version");
    if (local) {
        py::object installed = self.attr("installed_versions")();
        if (tessaly::contains(installed, version)) {
            self.attr("set_binary_location")(installed[version]);
            return;
        }
        install_and_locate(g, self);
        return;
    }
    py::object offered = self.attr("_server_object").attr("get_remote_versions")();
    if (tessaly::contains(offered, version)) return;
    py::list texts;
    // Each version is made a string first, since join accepts nothing else.
    for (py::handle v : offered) texts.append(py::str(v));
    tessaly::raise_instance(g["BrowserVersionError"],
                            py::str("На сервере отсутствует браузер ") +
                                py::str(self.attr("browser_name")) + py::str(" версии ") +
                                py::str(version) + py::str("\n Доступные версии: ") +
                                py::str(", ").attr("join")(texts));
}

// Runs only when _version is empty. Remotely, or with something installed locally, the newest
// version is written back to _version.
void newest_available(const Globals& g, py::object self, bool local) {
    if (!local) {
        self.attr("_version") =
            newest_version(g, self.attr("_server_object").attr("get_remote_versions")());
        return;
    }
    py::object installed = self.attr("installed_versions")();
    if (tessaly::truth(installed)) {
        py::object version = newest_version(g, installed);
        self.attr("_version") = version;
        self.attr("set_binary_location")(installed[version]);
        return;
    }
    // Nothing is installed: the install starts with _version still empty, and this function does
    // not fill it in afterwards.
    install_and_locate(g, self);
}

void check_files(const Globals& g, py::object self) {
    py::object binary = self.attr("binary_location");
    // An empty location is passed over, because the remote paths above set none.
    if (tessaly::truth(binary) && !is_file(g, binary))
        tessaly::raise_instance(g["BrowserError"], format("Исполняемый файл %s не обнаружен!", binary));
    try {
        // The attribute is read inside the try because the read itself may raise
        // NotImplementedError.
        py::object driver = self.attr("driver_path");
        if (!is_file(g, driver))
            tessaly::raise_instance(g["BrowserError"], format("Файл драйвера %s не обнаружен!", driver));
    } catch (py::error_already_set& e) {
        // An extension without a driver file to check says so this way.
        if (!e.matches(PyExc_NotImplementedError)) throw;
    }
}

// WebBrowser(): a session's identity and folders, its server when remote,
// the version to use, and the files it needs.
void init_browser(const Globals& g, py::object self) {
    self.attr("_uuid") = tessaly::str_of(g["uuid4"]());
    self.attr("_version") = tessaly::str_of(self.attr("user_version"));
    // The fields are emptied before any version is chosen; doing it later would wipe the binary
    // location that step sets.
    for (const char* field : {"_cache_dir", "_download_dir", "_profile_dir", "_binary_location"})
        self.attr(field) = py::str("");
    self.attr("_driver") = py::none();
    bool local = tessaly::truth(self.attr("is_local_browser"));
    if (local) self.attr("_server_object") = py::none();
    else choose_remote_server(g, self);
    if (tessaly::truth(self.attr("_version"))) requested_version(g, self, local);
    else newest_available(g, self, local);
    check_files(g, self);
}

}  // namespace

void add_construction(ClassBuilder& b, const Globals& g) {
    // The lambda holds its own copy of g, as it runs long after this function has returned.
    b.init([g](py::object self) { init_browser(g, self); });
}

}  // namespace navicor
