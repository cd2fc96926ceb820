// The utilities module: small helpers every other module builds on.
// Each concern lives in its own file; module.cpp binds them in order.
#pragma once
#include "common.hpp"

namespace toolkin {

namespace py = pybind11;

// The module's own names (requests, get_api_data, ...), read at call time
// through the module object the exec step was given, so that tests can
// replace them.
using tessaly::Globals;
// The interpreter's truth test; its error passes.
using tessaly::truth;
// Runs `body` with the open file-like `obj` and closes it afterwards, also
// when `body` fails (then an error of close() is dropped for the body's).
template <typename F>
auto with_open(py::object obj, F body) {
    tessaly::Closing guard(obj);
    auto result = body(guard.get());
    guard.close();
    return result;
}
// True when `status` passes the HTTP success rule: 100 < status < 300.
bool status_ok(py::handle status);
// The keyword arguments of a request: `timeout` only when it is truthy.
py::dict request_kwargs(py::handle timeout);

// data.cpp
bool is_collect(py::handle data);
py::object get_arity(py::object call);
py::object reduce(const Globals& g, py::object call, py::object data, py::object init);
py::tuple fill_defaults(py::object data, py::object structure);
py::object convert_or(py::object typ, py::object value, py::object fallback);
py::object concat(const Globals& g, py::object s);

// text.cpp
py::object time_format(py::object timestamp, py::object nsec);
py::object format_list(py::object map_text, py::object delimiter, py::object null_value);
void print_progress(const Globals& g, py::object total, py::object value, py::object width);

// files.cpp
py::object get_root_fs(const Globals& g, py::object path, py::object sepor);
py::object make_dirs(const Globals& g, py::object path);
void remove_path(const Globals& g, py::object path);
py::object file_md5(const Globals& g, py::object path);
// A module-level callable that reports `defaults` as its __defaults__.
py::object with_defaults(py::handle module, const char* name, py::object fn,
                         py::tuple defaults);

// version.cpp
py::object make_version_class(py::handle module);

// platform.cpp
py::object get_platform(const Globals& g);
py::object get_exec_prog(const Globals& g, py::object prog);

// probes.cpp
py::object linux_browser_version(const Globals& g, py::object binary_path);
py::object mac_browser_version(const Globals& g, py::object app_path);
py::object win_browser_version(const Globals& g, py::object exe_path);

// http.cpp
py::object get_api_data(const Globals& g, py::object endpoint, py::object timeout);
py::object get_api_json(const Globals& g, py::object endpoint, py::object timeout);
py::object get_url_headers(const Globals& g, py::object url, py::object timeout);
py::object normalize_url(py::object url, py::object base);

// download.cpp
bool download(const Globals& g, py::object url, py::object path, py::object name,
              py::object progress, py::object timeout);

// zip.cpp
py::object get_zip_files(const Globals& g, py::object zip_archive);
void copy_to_zip(const Globals& g, py::object zip_archive, py::object file_name, py::object path);

}  // namespace toolkin

namespace toolkin {
// The response headers under lower-cased names.
pybind11::dict lowered_headers(pybind11::handle response);
}
