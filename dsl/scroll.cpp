// SCROLL: to an element, or the window by a distance.
// The declarations are complete (bases, constructor, kept arguments); the
// calls, waits, weights and printable forms of these commands are added here
// when the element commands are built. Until then a call raises
// NotImplementedError (the default of the command protocol).
#include "dsl.hpp"

namespace dsl {

py::object make_scroll(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "SCROLL", {required("selector"), wait("_wait_timeout")});
}

}  // namespace dsl
