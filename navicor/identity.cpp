// The frame every browser-extension object shares: identity, kind, version
// texts and the hooks a browser extension supplies.
#include "navicor.hpp"

namespace navicor {

namespace {

py::list split_version(py::handle self) {
    // "120.0.6099.109" gives "120", "0", "6099", "109". A text without dots gives a list of one,
    // so the first item is there in any case.
    return py::str(self.attr("version")).attr("split")(".");
}

[[noreturn]] void no_browser_name(const Globals& g, py::object self) {
    // The message names the class, because the browser name is the very thing that is missing.
    py::object cls_name = py::type::of(self).attr("__name__");
    tessaly::raise_instance(g["BrowserError"],
                            format("Метод browser_name в классе %s не определён!", cls_name));
}

py::object short_version(py::object self) {
    py::list parts = split_version(self);
    // "120.0.6099.109" becomes "120.0"; a bare "120" stays "120", as a slice past the end is no
    // error.
    return py::str(".").attr("join")(parts[py::slice(0, 2, 1)]);
}

}  // namespace

void add_system_support(ClassBuilder& b, const Globals& g) {
    b.staticmethod("system_support", []() { return true; });
}

void add_option_hooks(ClassBuilder& b, const Globals& g) {
    // These defaults only raise, naming the hook that is missing. get_driver calls make_options
    // for local and hub sessions alike, make_service just for local ones.
    b.method("make_options", [g](py::object self) { missing_hook(g, self, "make_options"); });
    b.method("make_service", [g](py::object self) { missing_hook(g, self, "make_service"); });
}

void add_identity(ClassBuilder& b, const Globals& g) {
    b.property("server", [](py::object self) -> py::object { return self.attr("_server_object"); });
    b.property("web_driver_class",
               [g](py::object self) { missing_hook(g, self, "web_driver_class"); });
    b.property("uuid", [](py::object self) -> py::object { return self.attr("_uuid"); });
    // Worked out from the configuration on each read and not stored: an empty REMOTE_EXECUTOR
    // means a local browser.
    b.property("is_local_browser",
               [g](py::object self) { return !tessaly::truth(g["CONFIG"].attr("REMOTE_EXECUTOR")); });
    // While this is false get_logs returns an empty dict; an extension turns logs on by overriding
    // it.
    b.property("enable_logs", [](py::object self) { return false; });
    b.property("browser_name", [g](py::object self) { no_browser_name(g, self); });
    b.property("user_version", [](py::object self) { return py::str(""); });
}

void add_driver_path(ClassBuilder& b, const Globals& g) {
    b.property("driver_path", [g](py::object self) { missing_hook(g, self, "driver_path"); });
}

void add_version(ClassBuilder& b, const Globals& g) {
    // install_browser replaces `_version` once it has chosen one, and the short and major versions
    // follow because they are derived from this property on each read.
    b.property("version", [](py::object self) -> py::object { return self.attr("_version"); });
    b.property("short_version", &short_version);
    b.property("major_version", [](py::object self) -> py::object { return split_version(self)[0]; });
}

void add_printable(ClassBuilder& b, const Globals& g) {
    b.method("__repr__", [](py::object self) -> py::object { return self.attr("browser_name"); });
}

}  // namespace navicor
