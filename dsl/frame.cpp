// FRAME: into frames, or back to the page.
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in scroll_frame.cpp.
#include "elements.hpp"

namespace dsl {

py::object make_frame(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "FRAME", {variadic("selector")}, &frame_behaviour);
}

}  // namespace dsl
