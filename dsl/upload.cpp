// UPLOAD: a local file given to file inputs.
#include "elements.hpp"

namespace dsl {

namespace {

py::object upload_each(py::tuple held, py::object x) {
    py::object self = held[0], browser = held[1];
    return browser.attr("upload")(x, self.attr("_path"),
                                  py::arg("wait_timeout") = self.attr("_wait_timeout"));
}

// A collection of selectors is several file inputs, each given the file.
py::object upload_call(const Globals& g, py::object self, py::object browser) {
    resolve_attr(g, self, "_path", browser);
    py::object selectors = resolve_selector(g, self, "_selector", browser);
    each_selector(g, selectors, &upload_each, self, browser);
    return py::none();
}

}  // namespace

py::object make_upload(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "UPLOAD",
         .params = {required("selector"), required("path"), wait("_wait_timeout")},
         .call = &upload_call,
         .debug = {{"Селектор", "_selector"}, {"Путь к файлу", "_path"}},
         .weight = 2,
         .repr = args_shown("UPLOAD", {"_selector", "_path"})});
}

}  // namespace dsl
