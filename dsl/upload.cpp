// UPLOAD: a local file given to file inputs.
#include "elements.hpp"

namespace dsl {

namespace {

// A collection of selectors is several file inputs, each given the file.
py::object upload_call(const Globals& g, py::object self, py::object browser) {
    resolve_attr(g, self, "_path", browser);
    py::object selectors = resolve_selector(g, self, "_selector", browser);
    each_selector(g, selectors, [self, browser](py::object x) {
        return browser.attr("upload")(x, self.attr("_path"),
                                      py::arg("wait_timeout") = self.attr("_wait_timeout"));
    });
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
