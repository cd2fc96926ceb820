// Element geometry getters: POS_X, POS_Y, WIDTH, HEIGHT.
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in geometry_getters.cpp.
#include "elements.hpp"

namespace dsl {

namespace {

py::object make_geometry_getter(ModuleInit& init, const Globals& g, const char* name,
                                Behaviour behaviour) {
    return element_command(init, g, name, {variadic("selector"), wait("_wait_timeout")}, behaviour,
                           [](py::handle self, const Bound&) { self.attr("_data") = py::int_(0); });
}

}  // namespace

py::object make_pos_x(ModuleInit& init, const Globals& g) {
    return make_geometry_getter(init, g, "POS_X", &pos_x_behaviour);
}
py::object make_pos_y(ModuleInit& init, const Globals& g) {
    return make_geometry_getter(init, g, "POS_Y", &pos_y_behaviour);
}
py::object make_width(ModuleInit& init, const Globals& g) {
    return make_geometry_getter(init, g, "WIDTH", &width_behaviour);
}
py::object make_height(ModuleInit& init, const Globals& g) {
    return make_geometry_getter(init, g, "HEIGHT", &height_behaviour);
}

}  // namespace dsl
