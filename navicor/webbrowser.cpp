// WebBrowser, the base class of browser extensions, assembled from the
// concern files in the order of its class body.
#include "navicor.hpp"

namespace navicor {

namespace {

const char* const kMemberOrder[] = {
    "system_support", "__init__", "installed_versions", "linux_installed_version",
    "mac_installed_version", "windows_installed_version", "install_browser",
    "linux_install_browser", "mac_install_browser", "windows_install_browser",
    "available_versions", "get_driver", "login", "logout", "vacuum", "del_download",
    "get_download_file", "get_logs", "get_links", "quit", "sync_quit", "make_options",
    "make_service", "set_binary_location", "server", "web_driver_class", "uuid",
    "is_local_browser", "enable_logs", "browser_name", "user_version", "user_local_path",
    "binary_location", "driver_path", "session_id", "version", "short_version",
    "major_version", "download_dir", "cache_dir", "profile_dir", "__repr__"};

}  // namespace

py::object make_web_browser(tessaly::ModuleInit& init, const Globals& g, py::handle meta) {
    ClassBuilder b(init.module, "WebBrowser");
    b.meta(meta);
    add_identity(b, g);
    add_construction(b, g);
    add_installed(b, g);
    add_installation(b, g);
    add_driver(b, g);
    add_directories(b, g);
    add_login(b, g);
    py::dict& ns = b.ns();
    py::dict ordered;
    for (const char* key : {"__module__", "__qualname__"}) ordered[key] = ns[key];
    for (const char* name : kMemberOrder) ordered[name] = ns[name];
    for (auto item : ns)
        if (!ordered.contains(item.first)) ordered[item.first] = item.second;
    ns = ordered;
    return b.build();
}

}  // namespace navicor
