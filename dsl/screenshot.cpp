// SCREENSHOT: pictures of elements or of the window, optionally after style
// rules of the test's own were added to the page.
#include "dsl.hpp"

namespace dsl {

namespace {

// The rules reach the page as a script argument, never as script text, so
// no rule can end the script early or run code of its own.
const char* const STYLE_SCRIPT =
    "\n\t\t\tconst style = document.createElement('style');"
    "\n\t\t\tstyle.textContent = arguments[0];"
    "\n\t\t\tdocument.head.appendChild(style);"
    "\n\t\t\t";

py::object shots(const Globals&, py::object self) { return self.attr("_data"); }

py::object shot_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_selector(g, self, "_selector", browser);
    py::object style = resolve_attr(g, self, "_style", browser);
    if (truth(style)) browser.attr("run_js")(STYLE_SCRIPT, tessaly::str_of(style));
    py::object pictures = self.attr("_data");
    py::object wait = self.attr("_wait_timeout");
    if (truth(selectors)) {
        for (py::handle selector : selectors)
            pictures.attr("append")(browser.attr("screenshot")(selector, py::arg("wait_timeout") = wait));
    } else {
        pictures.attr("append")(browser.attr("screenshot")(py::arg("wait_timeout") = wait));
    }
    return py::none();
}

py::object shot_repr(const Globals&, py::object self) {
    py::object selectors = self.attr("_selector");
    py::object style = self.attr("_style");
    bool has_sel = truth(selectors), has_style = truth(style);
    if (!has_sel && !has_style) return py::str("SCREENSHOT");
    if (!has_sel) return tessaly::format("SCREENSHOT(css=%s)", tessaly::str_of(style));
    if (!has_style) return tessaly::format("SCREENSHOT(%s)", printable(selectors));
    return tessaly::format("SCREENSHOT(%s, css=%s)",
                           py::make_tuple(tessaly::str_of(selectors), tessaly::str_of(style)));
}

}  // namespace

py::object make_screenshot(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "SCREENSHOT");
    add_constructor(b, "SCREENSHOT",
                    {variadic("selector"), optional("css", py::str(""), "_style"), wait("_wait_timeout")},
                    [](py::handle self, const Bound&) { self.attr("_data") = py::list(); });
    add_stored_wait(b);
    add_method(b, g, "screenshots", &shots);
    add_call(b, g, &shot_call);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &shot_repr);
    return b.build();
}

}  // namespace dsl
