// SCROLL: to an element, or the window by a distance.
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in scroll_frame.cpp.
#include "elements.hpp"

namespace dsl {

py::object make_scroll(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "SCROLL", {required("selector"), wait("_wait_timeout")},
                           &scroll_behaviour);
}

}  // namespace dsl
