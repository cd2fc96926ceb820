// The working directories beside the folder that holds the module, and the
// values fixed at build time.
#include "parameter.hpp"

namespace parameter {

void make_working_dirs(tessaly::ModuleInit& init, const Globals& g) {
    py::object os_path = g["os"].attr("path");
    py::object file = init.module.attr("__file__");
    py::object basedir =
        os_path.attr("abspath")(os_path.attr("join")(os_path.attr("dirname")(file), ".."));
    init.bind("basedir", basedir);

    struct Dir {
        const char* item;
        std::initializer_list<const char*> parts;
    };
    const Dir dirs[] = {
        {"EXT_DIR_PATH", {"extensions"}},       {"TEST_CONFIG_DIR", {"tests"}},
        {"BROWSERS_DIR", {"browsers"}},         {"CACHE_DIR", {"browsers", "cache"}},
        {"DOWNLOAD_DIR", {"browsers", "download"}}, {"REPORT_DIR", {"reports"}},
    };
    py::object config = g["CONFIG"];
    for (const Dir& d : dirs) {
        py::object path = basedir;
        for (const char* part : d.parts) path = os_path.attr("join")(path, part);
        // rMkDir tolerates another process creating a directory at the same time.
        py::setattr(config, d.item, g["rMkDir"](path));
    }
}

void set_build_values(const Globals& g) {
    py::object config = g["CONFIG"];
    py::setattr(config, "BUILD_DATE", py::str("20.04.2025"));
    py::setattr(config, "VERSION", py::str("1.0b2"));
    py::setattr(config, "WIDTH_CONSOLE", py::int_(80));
}

}  // namespace parameter
