// Pointer commands: CLICK, DOUBLE_CLICK, MOUSE_MENU (the context menu) and
// HOVER.
// The declarations are complete (bases, constructor, kept arguments); the
// calls, waits, weights and printable forms of these commands are added here
// when the element commands are built. Until then a call raises
// NotImplementedError (the default of the command protocol).
#include "dsl.hpp"

namespace dsl {

py::object make_click(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "CLICK",
                            {variadic("selector"), optional("offset_x", py::int_(0)),
                             optional("offset_y", py::int_(0)),
                             optional("multi_selector", py::bool_(false)), wait("_wait_timeout")},
                            [](py::handle self, const Bound&) { self.attr("_message") = py::list(); });
}

py::object make_double_click(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "DOUBLE_CLICK",
                            {variadic("selector"), optional("expression", py::none()),
                             wait("_wait_timeout")});
}

py::object make_mouse_menu(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "MOUSE_MENU", {required("selector"), wait("_wait_timeout")});
}

py::object make_hover(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "HOVER", {required("selector"), wait("_wait_timeout")});
}

}  // namespace dsl
