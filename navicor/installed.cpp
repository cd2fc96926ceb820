// Browsers already on the machine, found by version per host platform, and
// the browser binary in force.
#include "navicor.hpp"

namespace navicor {

namespace {

py::object installed_versions(const Globals& g, py::object self) {
    py::object platform = g["get_platform"]();
    if (platform.equal(py::str("linux64"))) {
        py::list names;
        names.append(self.attr("browser_name"));
        return self.attr("linux_installed_version")(names);
    }
    if (platform.equal(py::str("mac-x64"))) return self.attr("mac_installed_version")();
    return self.attr("windows_installed_version")(py::list());
}

// A version read from the binary in force, or "latest" when none can be.
void record_in_force(py::dict& found, py::object version, py::object path) {
    if (py::bool_(version)) found[version] = path;
    else found["latest"] = path;
}

}  // namespace

void add_installed(ClassBuilder& b, const Globals& g) {
    py::cpp_function search([g](py::object self) { return installed_versions(g, self); },
                            py::name("installed_versions"));
    b.value("installed_versions", g["lru_cache"](py::int_(128))(search));
    b.method("linux_installed_version", [g](py::object self, py::object bin_names_list) {
        py::dict found;
        py::object in_force = self.attr("binary_location");
        if (py::bool_(in_force)) {
            record_in_force(found, g["linux_browser_version"](in_force), in_force);
            return found;
        }
        for (py::handle name : bin_names_list) {
            py::object path = g["get_exec_prog"](name);
            if (py::bool_(path)) found[g["linux_browser_version"](path)] = path;
        }
        return found;
    });
    b.method(
        "mac_installed_version",
        [g](py::object self, py::object app_path) {
            py::dict found;
            py::object path = py::bool_(app_path) ? app_path : self.attr("binary_location");
            if (py::bool_(path)) record_in_force(found, g["mac_browser_version"](path), path);
            return found;
        },
        py::arg("self"), py::arg("app_path") = "");
    b.method("windows_installed_version", [g](py::object self, py::object exe_path_list) {
        py::dict found;
        py::object in_force = self.attr("binary_location");
        if (py::bool_(in_force)) {
            auto [path, version] = unpack_pair(g["win_browser_version"](in_force));
            record_in_force(found, version, in_force);
            return found;
        }
        for (py::handle entry : exe_path_list) {
            auto [path, version] = unpack_pair(g["win_browser_version"](entry));
            if (py::bool_(version)) found[version] = path;
        }
        return found;
    });
    b.method("set_binary_location", [g](py::object self, py::object path) {
        if (!py::bool_(g["os"].attr("path").attr("exists")(path)))
            tessaly::raise_builtin(PyExc_FileExistsError, path);
        self.attr("_binary_location") = path;
    });
    b.property("user_local_path", [g](py::object self) { missing_hook(g, self, "user_local_path"); });
    b.property("binary_location", [g](py::object self) {
        py::object path = self.attr("user_local_path");
        if (!py::bool_(path)) path = self.attr("_binary_location");
        if (py::bool_(path) && !is_file(g, path))
            tessaly::raise_instance(g["BrowserError"], format("Исполняемый файл %s не обнаружен!", path));
        return path;
    });
}

}  // namespace navicor
