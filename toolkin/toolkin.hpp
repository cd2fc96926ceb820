// The utilities module: small helpers every other module builds on.
// Each concern lives in its own file; module.cpp binds them in order.
#pragma once
#include <pybind11/pybind11.h>

namespace toolkin {

namespace py = pybind11;

// The module itself, looked up at call time so that its attributes
// (requests, get_api_data, ...) can be replaced by tests.
py::module_ self_module();
// The interpreter's truth test; its error passes.
bool truth(py::handle o);
// close() that swallows its own error: used while another error propagates.
void close_quietly(py::handle obj);
// Runs `body` with the open file-like `obj` and closes it afterwards, also
// when `body` fails.
template <typename F>
auto with_open(py::object obj, F body) {
    try {
        auto result = body(obj);
        obj.attr("close")();
        return result;
    } catch (...) {
        close_quietly(obj);
        throw;
    }
}
// True when `status` passes the HTTP success rule: 100 < status < 300.
bool status_ok(py::handle status);
// The keyword arguments of a request: `timeout` only when it is truthy.
py::dict request_kwargs(py::handle timeout);

// data.cpp
bool is_collect(py::handle data);
py::object get_arity(py::object call);
py::object reduce(py::object call, py::object data, py::object init);
py::tuple pzUnpack(py::object data, py::object structure);
py::object typOrPz(py::object typ, py::object value, py::object pz);
py::object concat(py::object s);

// text.cpp
py::object time_format(py::object timestamp, py::object nsec);
py::object format_list(py::object map_text, py::object delimetr, py::object null_value);
void print_progress(py::object total, py::object value, py::object width);

// files.cpp
py::object get_root_fs(py::object path, py::object sepor);
py::object rMkDir(py::object path);
void udalit(py::object path);
py::object md5File(py::object path);
// A module-level callable that reports `defaults` as its __defaults__.
py::object with_defaults(py::handle module, const char* name, py::object fn,
                         py::tuple defaults);

// version.cpp
py::object make_version_class(py::handle module);

// platform.cpp
py::object get_platform();
py::object get_exec_prog(py::object prog);

// probes.cpp
py::object linux_browser_version(py::object binary_path);
py::object mac_browser_version(py::object app_path);
py::object win_browser_version(py::object exe_path);

// http.cpp
py::object get_api_data(py::object endpoint, py::object timeout);
py::object get_api_json(py::object endpoint, py::object timeout);
py::object get_url_headers(py::object url, py::object timeout);
py::object normalize_url(py::object url, py::object base);

// download.cpp
bool download(py::object url, py::object path, py::object name, py::object progress,
              py::object timeout);

// zip.cpp
py::object get_zip_files(py::object zip_archive);
void copy_to_zip(py::object zip_archive, py::object file_name, py::object path);

}  // namespace toolkin

namespace toolkin {
// The response headers under lower-cased names.
pybind11::dict lowered_headers(pybind11::handle response);
}
