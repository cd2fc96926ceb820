// The utilities module: imports, the export list, then the functions and
// the class in the order in which the module defines them.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

py::module_ self_module() { return py::module_::import("toolkin"); }

bool status_ok(py::handle status) {
    return py::int_(100) < status && status < py::int_(300);
}

py::dict request_kwargs(py::handle timeout) {
    py::dict kw;
    int truth = PyObject_IsTrue(timeout.ptr());
    if (truth < 0) throw py::error_already_set();
    if (truth) kw["timeout"] = timeout;
    return kw;
}

}  // namespace toolkin

TESSALY_MODULE(toolkin, exec_toolkin)

static void exec_toolkin(tessaly::ModuleInit& init) {
    using namespace toolkin;
    using py::arg;
    const char* modules[] = {"re", "os", "sys", "json", "hashlib", "requests", "subprocess",
                             "collections"};
    for (const char* name : modules) init.bind_import(name);
    py::module_::import("collections.abc");

    init.bind_from("operator", "add");
    init.bind_from("zipfile", "ZipFile");
    init.bind_from("itertools", "zip_longest");
    init.bind_from("functools", "lru_cache");
    init.bind_from("functools", "reduce", "_reduce");
    init.bind_from("types", "GeneratorType");
    init.bind_from("types", "FunctionType");
    init.bind_from("types", "MethodType");

    const char* exported[] = {
        "rMkDir", "udalit", "is_collect", "get_api_json", "get_exec_prog", "Version",
        "get_zip_files", "time_format", "get_platform", "download", "copy_to_zip",
        "get_api_data", "reduce", "concat", "print_progress", "linux_browser_version",
        "mac_browser_version", "win_browser_version", "md5File", "pzUnpack", "typOrPz",
        "format_list", "get_arity", "normalize_url", "get_url_headers"};
    py::list all;
    for (const char* name : exported) all.append(py::str(name));
    init.bind("__all__", py::tuple(all));

    init.def_fn("time_format", &toolkin::time_format, arg("timestamp"), arg("nsec") = 20);
    init.def_fn("print_progress", &toolkin::print_progress, arg("total"), arg("value"), arg("width"));
    init.def_fn("is_collect", &toolkin::is_collect, arg("data"));

    py::object sep = py::module_::import("os").attr("path").attr("sep");
    py::cpp_function root_fs(&get_root_fs, py::name("get_root_fs"), py::scope(init.module),
                             arg("path"), arg("sepor") = sep);
    init.bind("get_root_fs", with_defaults(init.module, "get_root_fs", root_fs,
                                           py::make_tuple(sep)));
    init.def_fn("rMkDir", &toolkin::rMkDir, arg("path"));
    init.def_fn("udalit", &toolkin::udalit, arg("path"));
    init.def_fn("md5File", &md5File, arg("path"));
    init.def_fn("reduce", &toolkin::reduce, arg("call"), arg("data"), arg("init") = py::none());
    init.def_fn("concat", &toolkin::concat, arg("s"));
    init.def_fn("pzUnpack", &toolkin::pzUnpack, arg("data"), arg("structure"));
    init.def_fn("typOrPz", &toolkin::typOrPz, arg("typ"), arg("value"), arg("pz"));
    init.def_fn("format_list", &toolkin::format_list, arg("map_text"),
                arg("delimetr") = py::str("  \u2500  "), arg("null_value") = true);
    init.def_fn("get_arity", &toolkin::get_arity, arg("call"));
}
