// JS: a page script of the test's own, whose returned value is the result.
#include "dsl.hpp"

namespace dsl {

namespace {

py::object js_timeout(const Globals& g, py::object self) {
    return wait_or_config(g, self, "_timeout", "SCRIPT_TIMEOUT");
}

// The whole argument list is one script argument: the page script reads the
// command's arguments as the items of its first argument.
py::object js_call(const Globals& g, py::object self, py::object browser) {
    py::object js = resolve_attr(g, self, "_js", browser);
    py::object sync = resolve_attr(g, self, "_sync", browser);
    py::object args = resolve_attr(g, self, "_args", browser);
    self.attr("_data") = browser.attr("run_js")(js, args, py::arg("sync") = sync,
                                                py::arg("timeout") = self.attr("_timeout"));
    return py::none();
}

// A wait of 0 is none given (the script gets SCRIPT_TIMEOUT): it is left out,
// so that the form shows no wait the script does not get.
py::object js_repr(const Globals&, py::object self) {
    py::object timeout = self.attr("_timeout");
    if (!truth(timeout))
        return tessaly::format("JS(%s, sync=%s)", py::make_tuple(printable(self.attr("_js")),
                                                               printable(self.attr("_sync"))));
    return tessaly::format("JS(%s, timeout=%s, sync=%s)",
                           py::make_tuple(printable(self.attr("_js")), printable(timeout),
                                          printable(self.attr("_sync"))));
}

}  // namespace

py::object make_js(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "JS");
    add_constructor(b, "JS",
                    {required("js"), variadic("args"), wait("_timeout"), optional("sync", py::bool_(true))},
                    [](py::handle self, const Bound&) { self.attr("_data") = py::str(""); });
    add_method(b, g, "timeout", &js_timeout);
    add_debug(b, {{"Скрипт", "_js"}, {"Выполнять синхронно", "_sync"}, {"Аргументы", "_args"}});
    add_kept_data(b);
    add_call(b, g, &js_call);
    add_method(b, g, "__repr__", &js_repr);
    return b.build();
}

}  // namespace dsl
