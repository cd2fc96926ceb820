// The utilities module: imports, the export list, then the functions and
// the class in the order in which the module defines them.
#include "toolkin.hpp"

namespace toolkin {

// Both bounds are exclusive: 101 to 299 pass, while 100 and 300 do not. A redirect that was not
// followed therefore counts as a failure.
bool status_ok(py::handle status) {
    return py::int_(100) < status && status < py::int_(300);
}

// A timeout of 0 or None leaves the key out altogether, and the client then waits without a limit.
// The bound functions default to 0 for this reason, as a literal zero would not mean "no limit" to
// the client.
py::dict request_kwargs(py::handle timeout) {
    py::dict kw;
    if (truth(timeout)) kw["timeout"] = timeout;
    return kw;
}

// The standard library and the client.
static void bind_imports(tessaly::ModuleInit& init) {
    // The helpers reach these packages by module attribute, so each name here must match the one
    // they look up.
    const char* modules[] = {"re", "os", "sys", "json", "hashlib", "requests", "subprocess",
                             "collections"};
    for (const char* name : modules) init.bind_import(name);
    // Importing collections alone need not load its abc submodule, which concat reaches as an
    // attribute of the package.
    py::module_::import("collections.abc");

    init.bind_from("operator", "add");
    init.bind_from("zipfile", "ZipFile");
    init.bind_from("itertools", "zip_longest");
    init.bind_from("functools", "lru_cache");
    // Bound under another name because the module defines its own reduce, which calls this one.
    // Under the plain name the later definition would replace it and the call would come back to
    // itself.
    init.bind_from("functools", "reduce", "_reduce");
    init.bind_from("types", "GeneratorType");
    init.bind_from("types", "FunctionType");
    init.bind_from("types", "MethodType");
}

// The export list.
static void bind_export_list(tessaly::ModuleInit& init) {
    // These are only names; the objects are bound by the later steps. get_root_fs is bound too but
    // not listed, so a star import does not bring it in.
    const char* exported[] = {
        "rMkDir", "udalit", "is_collect", "get_api_json", "get_exec_prog", "Version",
        "get_zip_files", "time_format", "get_platform", "download", "copy_to_zip",
        "get_api_data", "reduce", "concat", "print_progress", "linux_browser_version",
        "mac_browser_version", "win_browser_version", "md5File", "pzUnpack", "typOrPz",
        "format_list", "get_arity", "normalize_url", "get_url_headers"};
    py::list all;
    for (const char* name : exported) all.append(py::str(name));
    init.bind("__all__", py::tuple(all));
}

// Time, platform, the web and archives.
static void bind_web_functions(tessaly::ModuleInit& init, const Globals& g) {
    using py::arg;
    init.def_fn("time_format", &toolkin::time_format, arg("timestamp"), arg("nsec") = 20);
    // The lambdas hold g by value because they are called long after the local g in exec_toolkin
    // has gone out of scope.
    init.def_fn("get_platform", [g]() { return get_platform(g); });
    init.def_fn("get_api_data",
                [g](py::object e, py::object t) { return get_api_data(g, e, t); },
                arg("endpoint"), arg("timeout") = 0);
    init.def_fn("get_api_json",
                [g](py::object e, py::object t) { return get_api_json(g, e, t); },
                arg("endpoint"), arg("timeout") = 0);
    init.def_fn("get_url_headers",
                [g](py::object u, py::object t) { return get_url_headers(g, u, t); },
                arg("url"), arg("timeout") = 0);
    // A progress of None is falsy and turns reporting off. The callable receives two arguments,
    // the length and the value so far, so print_progress, whose width has no default, needs that
    // width fixed before it can serve here.
    init.def_fn("download",
                [g](py::object url, py::object path, py::object name, py::object progress,
                    py::object timeout) { return download(g, url, path, name, progress, timeout); },
                arg("url"), arg("path"), arg("name"), arg("progress") = py::none(),
                arg("timeout") = 0);
    init.def_fn("print_progress",
                [g](py::object t, py::object v, py::object w) { print_progress(g, t, v, w); },
                arg("total"), arg("value"), arg("width"));
    init.def_fn("get_zip_files", [g](py::object z) { return get_zip_files(g, z); },
                arg("zip_archive"));
    init.def_fn("copy_to_zip",
                [g](py::object z, py::object f, py::object p) { copy_to_zip(g, z, f, p); },
                arg("zip_archive"), arg("file_name"), arg("path"));
    // Needs nothing from the module, so it is bound directly without a closure over g.
    init.def_fn("is_collect", &toolkin::is_collect, arg("data"));
}

// Paths and programs.
static void bind_file_functions(tessaly::ModuleInit& init, const Globals& g) {
    using py::arg;
    // The separator is read once, here, and reported as the one default.
    py::object sep = g["os"].attr("path").attr("sep");
    // Built by hand instead of with def_fn because the function must first be wrapped, and the
    // wrapper is what gets bound.
    py::cpp_function root_fs(
        [g](py::object path, py::object sepor) { return get_root_fs(g, path, sepor); },
        py::name("get_root_fs"), py::scope(init.module), arg("path"), arg("sepor") = sep);
    // The wrapper reports the separator in __defaults__, but the default actually applied is the
    // one given to root_fs above. Both come from the same sep and must stay equal.
    init.bind("get_root_fs",
              with_defaults(init.module, "get_root_fs", root_fs, py::make_tuple(sep)));
    // download calls this function and udalit through the module under these exact names, so
    // renaming a binding breaks it at run time, not at build time.
    init.def_fn("rMkDir", [g](py::object path) { return make_dirs(g, path); }, arg("path"));
    init.def_fn("udalit", [g](py::object path) { remove_path(g, path); }, arg("path"));
    init.def_fn("get_exec_prog", [g](py::object prog) { return get_exec_prog(g, prog); },
                arg("prog"));
    init.bind("Version", make_version_class(init.module));
}

// The browser version probes.
static void bind_version_probes(tessaly::ModuleInit& init, const Globals& g) {
    using py::arg;
    // Seconds a version probe waits for its program: a browser that hangs on
    // --version must not block the installation. Read at each call.
    init.bind("_PROBE_TIMEOUT", py::float_(15.0));
    // The probes are bound as lru_cache wrappers: one cache each.
    py::object lru_cache = init.module.attr("lru_cache");
    // The outer lambda may capture by reference because it runs only inside this function. The
    // inner one outlives it and so copies g and the function pointer.
    auto cached = [&](const char* name, py::object (*fn)(const Globals&, py::object),
                      const char* param) {
        py::cpp_function f([g, fn](py::object value) { return fn(g, value); }, py::name(name),
                           py::scope(init.module), arg(param));
        // A repeated path is answered from the cache without running the probe, so a later change
        // of _PROBE_TIMEOUT affects only paths not yet cached. A probe that raises is not cached
        // and runs again. The argument must be hashable.
        init.bind(name, lru_cache(f));
    };
    cached("linux_browser_version", &toolkin::linux_browser_version, "binary_path");
    cached("mac_browser_version", &toolkin::mac_browser_version, "app_path");
    cached("win_browser_version", &toolkin::win_browser_version, "exe_path");
}

// Data helpers.
static void bind_data_functions(tessaly::ModuleInit& init, const Globals& g) {
    using py::arg;
    init.def_fn("md5File", [g](py::object path) { return file_md5(g, path); }, arg("path"));
    // Leaving init out and passing None are the same to the fold.
    init.def_fn("reduce",
                [g](py::object c, py::object d, py::object i) {
                    return toolkin::reduce(g, c, d, i);
                },
                arg("call"), arg("data"), arg("init") = py::none());
    init.def_fn("concat", [g](py::object s) { return toolkin::concat(g, s); }, arg("s"));
    // The Python names differ from the C++ ones here: pzUnpack is fill_defaults and typOrPz is
    // convert_or, with pz as its fallback.
    init.def_fn("pzUnpack", &toolkin::fill_defaults, arg("data"), arg("structure"));
    init.def_fn("typOrPz", &toolkin::convert_or, arg("typ"), arg("value"), arg("pz"));
    init.def_fn("format_list", &toolkin::format_list, arg("map_text"),
                arg("delimetr") = py::str("  \u2500  "), arg("null_value") = true);
    init.def_fn("get_arity", &toolkin::get_arity, arg("call"));
    init.def_fn("normalize_url", &toolkin::normalize_url, arg("url"), arg("base") = py::str(""));
}

}  // namespace toolkin


TESSALY_MODULE(toolkin, exec_toolkin)

static void exec_toolkin(tessaly::ModuleInit& init) {
    // Made while the module is still empty. This works because names are looked up in it later,
    // when a helper asks for them.
    toolkin::Globals g = toolkin::Globals::of(init.module);
    // Must come before the file functions and the version probes: these read os.path.sep and
    // lru_cache from the module while binding, not at the first call.
    toolkin::bind_imports(init);
    toolkin::bind_export_list(init);
    toolkin::bind_web_functions(init, g);
    toolkin::bind_file_functions(init, g);
    toolkin::bind_version_probes(init, g);
    toolkin::bind_data_functions(init, g);
}
