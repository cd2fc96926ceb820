// FRAME: into nested frames, or back to the top document.
#include "elements.hpp"

namespace dsl {

namespace {

// Each selector is looked for inside the frame the one before it entered;
// without selectors the session goes back to the top document.
py::object frame_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_attr(g, self, "_selector", browser);
    if (truth(selectors))
        g["map_selector"](selectors, browser.attr("frame"));
    else
        browser.attr("frame")();
    return py::none();
}

}  // namespace

// No wait of its own: timeout() stays the configured default.
py::object make_frame(ModuleInit& init, const Globals& g) {
    return element_command(init, g,
                           {.name = "FRAME",
                            .params = {variadic("selector")},
                            .call = &frame_call,
                            .own_wait = false,
                            .debug = {{"Селекторы", "_selector"}},
                            .weight = 1,
                            .repr = selectors_shown("FRAME", true)});
}

}  // namespace dsl
