// WebBrowser, the base class of browser extensions: the adders of the
// concern files, called in the order of the class body (the builder keeps
// the order members are added in and refuses a name added twice).
#include "navicor.hpp"

namespace navicor {

py::object make_web_browser(tessaly::ModuleInit& init, const Globals& g, py::handle meta) {
    ClassBuilder b(init.module, "WebBrowser");
    b.meta(meta);
    add_system_support(b, g);
    add_construction(b, g);
    add_installed(b, g);
    add_installation(b, g);
    add_driver(b, g);
    add_login(b, g);
    add_downloads(b, g);
    add_driver_session(b, g);
    add_option_hooks(b, g);
    add_binary_setter(b, g);
    add_identity(b, g);
    add_binary_paths(b, g);
    add_driver_path(b, g);
    add_session_id(b, g);
    add_version(b, g);
    add_directories(b, g);
    add_printable(b, g);
    add_force_quit(b, g);
    add_stale_folders(b, g);
    return b.build();
}

}  // namespace navicor
