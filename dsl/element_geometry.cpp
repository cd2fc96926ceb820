// Element geometry getters: POS_X, POS_Y, WIDTH, HEIGHT.
// The declarations are complete (bases, constructor, kept arguments); the
// calls, waits, weights and printable forms of these commands are added here
// when the element commands are built. Until then a call raises
// NotImplementedError (the default of the command protocol).
#include "dsl.hpp"

namespace dsl {

namespace {

py::object make_geometry_getter(ModuleInit& init, const Globals& g, const char* name) {
    return declared_command(init, g, name, {variadic("selector"), wait("_wait_timeout")});
}

}  // namespace

py::object make_pos_x(ModuleInit& init, const Globals& g) { return make_geometry_getter(init, g, "POS_X"); }
py::object make_pos_y(ModuleInit& init, const Globals& g) { return make_geometry_getter(init, g, "POS_Y"); }
py::object make_width(ModuleInit& init, const Globals& g) { return make_geometry_getter(init, g, "WIDTH"); }
py::object make_height(ModuleInit& init, const Globals& g) {
    return make_geometry_getter(init, g, "HEIGHT");
}

}  // namespace dsl
