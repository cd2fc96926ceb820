// Pointer commands: CLICK, DOUBLE_CLICK, MOUSE_MENU (the context menu) and
// HOVER.
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in mouse_commands.cpp.
#include "elements.hpp"

namespace dsl {

py::object make_click(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "CLICK",
        {variadic("selector"), optional("offset_x", py::int_(0)), optional("offset_y", py::int_(0)),
         optional("multi_selector", py::bool_(false)), wait("_wait_timeout")},
        &click_behaviour,
        [](py::handle self, const Bound&) { self.attr("_message") = py::list(); });
}

py::object make_double_click(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "DOUBLE_CLICK",
        {variadic("selector"), optional("expression", py::none()), wait("_wait_timeout")},
        &double_click_behaviour);
}

py::object make_mouse_menu(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "MOUSE_MENU", {required("selector"), wait("_wait_timeout")},
                           &mouse_menu_behaviour);
}

py::object make_hover(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "HOVER", {required("selector"), wait("_wait_timeout")},
                           &hover_behaviour);
}

}  // namespace dsl
