// Browsers already on the machine, found by version per host platform, and
// the browser binary in force.
#include "navicor.hpp"

namespace navicor {

namespace {

// Calls each search through an attribute of self, so a version that an extension puts in place of
// the base one is used. The base Windows search gets an empty list here and so can find nothing
// beyond the binary in force.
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
    if (tessaly::truth(version)) found[version] = path;
    else found["latest"] = path;
}

// Maps version to path. A binary in force settles the answer alone and no name in the list is
// looked up. Otherwise two names whose programs report the same version leave one entry, holding
// the path of the later name.
py::dict linux_installed(const Globals& g, py::object self, py::object bin_names_list) {
    py::dict found;
    py::object in_force = self.attr("binary_location");
    if (tessaly::truth(in_force)) {
        record_in_force(found, g["linux_browser_version"](in_force), in_force);
        return found;
    }
    for (py::handle name : bin_names_list) {
        py::object path = g["get_exec_prog"](name);
        if (tessaly::truth(path)) found[g["linux_browser_version"](path)] = path;
    }
    return found;
}

// The order is the reverse of the Linux and Windows searches: a given app_path comes before the
// binary in force. binary_location is then not even read, so its error for a missing file can't
// arise. With neither path the dict stays empty.
py::dict mac_installed(const Globals& g, py::object self, py::object app_path) {
    py::dict found;
    py::object path = tessaly::truth(app_path) ? app_path : self.attr("binary_location");
    if (tessaly::truth(path)) record_in_force(found, g["mac_browser_version"](path), path);
    return found;
}

py::dict windows_installed(const Globals& g, py::object self, py::object exe_path_list) {
    py::dict found;
    py::object in_force = self.attr("binary_location");
    if (tessaly::truth(in_force)) {
        // win_browser_version answers with a path and a version. Here only the version is taken
        // from the pair, and the entry keeps the path in force as it was configured.
        auto [path, version] = tessaly::unpack<2>(g["win_browser_version"](in_force));
        record_in_force(found, version, in_force);
        return found;
    }
    for (py::handle entry : exe_path_list) {
        auto [path, version] = tessaly::unpack<2>(g["win_browser_version"](entry));
        // The stored path is the one from the pair, not the list entry. An entry without a version
        // is left out; "latest" is kept for a binary in force.
        if (tessaly::truth(version)) found[version] = path;
    }
    return found;
}

// The check comes before the assignment, so a refused path leaves the earlier value in place.
void set_binary_location(const Globals& g, py::object self, py::object path) {
    if (!tessaly::truth(g["os"].attr("path").attr("exists")(path)))
        tessaly::raise_builtin(PyExc_FileExistsError, path);
    self.attr("_binary_location") = path;
}

// A path from the extension's user_local_path wins over the one stored by set_binary_location.
// When both are empty the empty value is returned without a check, which the searches above take
// as "no binary in force". The file is checked again at each read, so one deleted later raises
// then.
py::object binary_location(const Globals& g, py::object self) {
    py::object path = self.attr("user_local_path");
    if (!tessaly::truth(path)) path = self.attr("_binary_location");
    if (tessaly::truth(path) && !is_file(g, path))
        tessaly::raise_instance(g["BrowserError"], format("Исполняемый файл %s не обнаружен!", path));
    return path;
}

}  // namespace

void add_installed(ClassBuilder& b, const Globals& g) {
    py::cpp_function search([g](py::object self) { return installed_versions(g, self); },
                            py::name("installed_versions"));
    // The cache key is self alone: a second call on the same object returns the same dict without
    // a new search, and callers share that dict. The cache also keeps up to 128 such objects
    // alive.
    b.value("installed_versions", g["lru_cache"](py::int_(128))(search));
    b.method("linux_installed_version",
             [g](py::object self, py::object names) { return linux_installed(g, self, names); });
    b.method("mac_installed_version",
             [g](py::object self, py::object app_path) { return mac_installed(g, self, app_path); },
             py::arg("self"), py::arg("app_path") = "");
    b.method("windows_installed_version",
             [g](py::object self, py::object paths) { return windows_installed(g, self, paths); });
}

void add_binary_setter(ClassBuilder& b, const Globals& g) {
    b.method("set_binary_location",
             [g](py::object self, py::object path) { set_binary_location(g, self, path); });
}

void add_binary_paths(ClassBuilder& b, const Globals& g) {
    // missing_hook does not return, so binary_location can be read only on a class that defines
    // its own user_local_path.
    b.property("user_local_path", [g](py::object self) { missing_hook(g, self, "user_local_path"); });
    b.property("binary_location", [g](py::object self) { return binary_location(g, self); });
}

}  // namespace navicor
