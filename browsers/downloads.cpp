// Downloads of the session: a file awaited in the session's own download
// folder (or fetched through the hub), its path, MD5 digest and size.
#include "location.hpp"

namespace browsers {

namespace {

const char* const kOff = "Скачивание файлов отключено";
const char* const kMissing = "Файл %s не найден";

// Only a plain file name: the check never reaches outside the folder.
bool is_bare_name(const Globals& g, py::handle name) {
    return tessaly::is_bare_file_name(name, g["os"].attr("path").attr("basename"));
}

[[noreturn]] void missing(const Globals& g, py::handle name) {
    tessaly::raise_instance(g["Failed"], fill(kMissing, name));
}

// The look-up repeated while the file is not there yet, until the wait
// has passed; then the check fails with the file's name.
py::object awaited(const Globals& g, py::object look, py::handle name, py::object wait_timeout) {
    try {
        return g["probe"](look, tessaly::builtin("FileNotFoundError"),
                          py::arg("wait_timeout") = wait_timeout);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_FileNotFoundError)) throw;
        raise_args_from(g["Failed"], py::make_tuple(fill(kMissing, name)), e);
    }
}

// held: (the session's browser object or its server, the file's name).
py::object local_file(py::tuple held) { return held[0].attr("get_download_file")(held[1]); }
py::object remote_size(py::tuple held) { return held[0].attr("get_size_download_file")(held[1]); }

py::object get_download_file(const Globals& g, py::object self, py::object name,
                             py::object wait_timeout) {
    py::object obj = self.attr("_browser_obj");
    if (!tessaly::truth(obj.attr("download_dir"))) tessaly::raise_instance(g["NothingError"], py::str(kOff));
    if (!is_bare_name(g, name)) missing(g, name);
    return awaited(g, held_call(&local_file, py::make_tuple(obj, name)), name, wait_timeout);
}

// A remote file's size comes from its server, awaited as a local file is.
py::object download_size(const Globals& g, py::object self, py::object name, py::object wait_timeout) {
    py::object obj = self.attr("_browser_obj");
    if (tessaly::truth(obj.attr("is_local_browser"))) {
        py::object path = self.attr("get_download_file")(name, wait_timeout);
        return g["os"].attr("path").attr("getsize")(path);
    }
    if (!tessaly::truth(obj.attr("download_dir"))) tessaly::raise_instance(g["NothingError"], py::str(kOff));
    if (!is_bare_name(g, name)) missing(g, name);
    py::object server = obj.attr("server");
    return awaited(g, held_call(&remote_size, py::make_tuple(server, name)), name, wait_timeout);
}

}  // namespace

void add_downloads_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "get_download_file",
        [g](py::object self, py::object name, py::object wait_timeout) {
            return get_download_file(g, self, name, wait_timeout);
        },
        py::arg("self"), py::arg("name"), py::arg("wait_timeout") = py::none());
    b.method(
        "download_md5",
        [g](py::object self, py::object name, py::object wait_timeout) {
            return g["md5File"](self.attr("get_download_file")(name, wait_timeout));
        },
        py::arg("self"), py::arg("name"), py::arg("wait_timeout") = py::none());
    b.method(
        "download_size",
        [g](py::object self, py::object name, py::object wait_timeout) {
            return download_size(g, self, name, wait_timeout);
        },
        py::arg("self"), py::arg("name"), py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
