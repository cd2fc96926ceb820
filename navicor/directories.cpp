// The session's download and cache folders (named by its uuid), the shared
// profile folder, and the downloaded files of the session.
#include "navicor.hpp"

namespace navicor {

namespace {

// Made on the first read at which it is wanted; "" while it is not. A
// session's own folder (`owned`) is claimed before it exists, so that no
// run starting meanwhile takes it for one left behind.
py::object session_folder(const Globals& g, py::object self, const char* field, bool wanted,
                          py::tuple parts, bool owned) {
    // A truthy value is returned untouched, so later reads cost nothing. The empty text stored for
    // an unwanted folder is falsy: the next read decides afresh and can still make the folder.
    py::object made = self.attr(field);
    if (tessaly::truth(made)) return made;
    if (!wanted) {
        self.attr(field) = py::str("");
        return self.attr(field);
    }
    // This join is also what the error text shows when making the root itself fails.
    py::object path = g["os"].attr("path").attr("join")(*parts);
    try {
        if (owned) {
            // The root is made first because the marker is created in it, beside the session
            // folder. An owned call must therefore pass exactly two parts, the root and the folder
            // name.
            path = g["os"].attr("path").attr("join")(g["rMkDir"](parts[0]), parts[1]);
            claim_folder(g, self, path);
        }
        // The field is filled only once the folder exists. After a failure the next read tries
        // again, and claim_folder finds the marker already held and returns at once.
        self.attr(field) = g["rMkDir"](path);
    } catch (py::error_already_set& e) {
        // Covers the marker as well as the folders: claim_folder raises from errno, and Python
        // turns EACCES into PermissionError. Other errors pass on unchanged.
        if (!e.matches(PyExc_PermissionError)) throw;
        tessaly::raise_instance(g["BrowserError"], py::str("Невозможно создать каталог ") + py::str(path));
    }
    return self.attr(field);
}

// Only a plain file name: the check must not reach outside the folder.
bool is_bare_name(const Globals& g, py::handle name) {
    return tessaly::is_bare_file_name(name, g["os"].attr("path").attr("basename"));
}

void del_download(const Globals& g, py::object self) {
    py::object folder = self.attr("download_dir");
    if (!tessaly::truth(folder)) return;
    py::object os = g["os"];
    // listdir returns a finished list, so unlinking during the loop skips no entry.
    for (py::handle entry : os.attr("listdir")(folder))
        os.attr("unlink")(os.attr("path").attr("join")(folder, entry));
    py::object server = self.attr("server");
    if (tessaly::truth(server))
        for (py::handle name : server.attr("download_files")())
            server.attr("del_download_file")(name);
}

py::object get_download_file(const Globals& g, py::object self, py::object name) {
    // Tested before the local and hub branches part, so a name with a path in it reaches neither
    // the join nor the server. The caller sees the same error as for a missing file.
    if (!is_bare_name(g, name)) tessaly::raise_builtin(PyExc_FileNotFoundError, name);
    if (tessaly::truth(self.attr("is_local_browser"))) {
        py::object folder = self.attr("download_dir");
        if (tessaly::truth(folder)) {
            py::object os_path = g["os"].attr("path");
            py::object path = os_path.attr("join")(folder, name);
            // A file of 0 bytes counts as missing; 1 byte is enough. is_file comes first because
            // getsize raises on a path that is not there.
            if (is_file(g, path) && os_path.attr("getsize")(path) > py::int_(0))
                return path;
        }
        tessaly::raise_builtin(PyExc_FileNotFoundError, name);
    }
    py::object server = self.attr("server");
    if (tessaly::truth(server))
        return server.attr("get_download_file")(name, self.attr("download_dir"));
    tessaly::raise_builtin(PyExc_FileNotFoundError, name);
}

py::object download_dir(const Globals& g, py::object self) {
    py::object root = g["CONFIG"].attr("DOWNLOAD_DIR");
    bool wanted = tessaly::truth(root);
    // With root "/data" and uuid U the folder is "/data/U". When not wanted, the empty tuple is
    // never looked into, as session_folder returns before using the parts.
    return session_folder(g, self, "_download_dir", wanted,
                          wanted ? py::make_tuple(root, self.attr("uuid")) : py::tuple(), true);
}

py::object cache_dir(const Globals& g, py::object self) {
    bool wanted = tessaly::truth(self.attr("is_local_browser"));
    py::object root = wanted ? g["CONFIG"].attr("CACHE_DIR") : py::object(py::str(""));
    wanted = wanted && tessaly::truth(root);
    // The last part is the uuid, as in download_dir. If both roots are the same, both properties
    // give one folder under one claim.
    return session_folder(g, self, "_cache_dir", wanted,
                          wanted ? py::make_tuple(root, self.attr("uuid")) : py::tuple(), true);
}

py::object profile_dir(const Globals& g, py::object self) {
    py::object config = g["CONFIG"];
    bool wanted = tessaly::truth(self.attr("is_local_browser")) &&
                  tessaly::truth(config.attr("USER_PROFILE"));
    // The path holds browser name and version but no uuid, so sessions of the same browser and
    // version share it. Hence `owned` is false: no session may claim it, and no marker offers it
    // for removal.
    return session_folder(g, self, "_profile_dir", wanted,
                          wanted ? py::make_tuple(config.attr("BROWSERS_DIR"), "profile",
                                                  self.attr("browser_name"), self.attr("version"))
                                 : py::tuple(),
                          false);
}

}  // namespace

void add_downloads(ClassBuilder& b, const Globals& g) {
    // Goes through the attribute, so an extension's own del_download is the one that runs.
    b.method("vacuum", [](py::object self) { self.attr("del_download")(); });
    b.method("del_download", [g](py::object self) { del_download(g, self); });
    b.method("get_download_file",
             [g](py::object self, py::object name) { return get_download_file(g, self, name); });
}

void add_directories(ClassBuilder& b, const Globals& g) {
    b.property("download_dir", [g](py::object self) { return download_dir(g, self); });
    b.property("cache_dir", [g](py::object self) { return cache_dir(g, self); });
    b.property("profile_dir", [g](py::object self) { return profile_dir(g, self); });
}

void add_stale_folders(ClassBuilder& b, const Globals& g) {
    b.classmethod("clear_stale_folders",
                  [g](py::object, py::object root) { clear_stale_folders(g, root); });
}

}  // namespace navicor
