// CHECK_DOWNLOAD: a file the session downloaded, checked against an MD5
// checksum, a size in bytes, or a function of the test's own.
#include "dsl.hpp"

namespace dsl {

namespace {

// Only a bare name inside the session's download folder is looked for: a
// name with a folder part (which may come from the page) reads nothing.
bool is_bare_name(py::handle name) {
    if (!PyUnicode_Check(name.ptr()) || !truth(name)) return false;
    py::str text = py::reinterpret_borrow<py::str>(name);
    for (const char* special : {".", ".."})
        if (tessaly::compare(text, py::str(special), Py_EQ)) return false;
    for (py::str part : {py::str("/"), py::str("\\"), py::str("\0", 1)})
        if (tessaly::contains(text, part)) return false;
    return true;
}

void require_bare_name(const Globals& g, py::handle name) {
    if (!is_bare_name(name)) raise_failed(g, tessaly::format("Файл %s не найден", name));
}

// The measured value is kept before it is compared, so a failed check shows
// what was found.
py::object check_call(const Globals& g, py::object self, py::object browser) {
    py::object name = resolve_attr(g, self, "_name", browser);
    py::object quality = resolve_attr(g, self, "_quality", browser);
    py::object wait = self.attr("_wait_timeout");
    if (PyUnicode_Check(quality.ptr())) {
        require_bare_name(g, name);
        self.attr("_data") = browser.attr("download_md5")(name, wait);
        if (!tessaly::compare(quality.attr("lower")(), self.attr("_data"), Py_EQ))
            raise_failed(g, py::str("Не совпадает хеш файла"));
    } else if (PyLong_Check(quality.ptr())) {
        require_bare_name(g, name);
        self.attr("_data") = browser.attr("download_size")(name, wait);
        if (!tessaly::compare(quality, self.attr("_data"), Py_EQ))
            raise_failed(g, py::str("Не совпадает размер файла"));
    } else if (tessaly::is_instance(quality, g["FunctionType"])) {
        require_bare_name(g, name);
        self.attr("_data") = quality(browser.attr("get_download_file")(name, wait));
    } else {
        tessaly::raise_builtin(
            PyExc_TypeError,
            py::str("Параметр quality может быть только строковым или целочисленным значением"));
    }
    return py::none();
}

py::object check_weight(const Globals&, py::object self) {
    return py::int_(PyUnicode_Check(self.attr("_quality").ptr()) ? 2 : 1);
}

}  // namespace

py::object make_check_download(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "CHECK_DOWNLOAD");
    add_constructor(b, "CHECK_DOWNLOAD", {required("name"), required("quality"), wait("_wait_timeout", 30.0)},
                    [](py::handle self, const Bound&) { self.attr("_data") = py::str(""); });
    add_stored_wait(b);
    add_kept_data(b);
    add_debug(b, {{"Имя файла", "_name"},
                  {"Хеш/Размер", "_quality"},
                  {"Фактические значения", "_data"}});
    add_call(b, g, &check_call);
    add_method(b, g, "__len__", &check_weight);
    add_args_repr(b, "CHECK_DOWNLOAD", {"_name", "_quality"});
    return b.build();
}

}  // namespace dsl
