// Presence checks: COUNT, ONE (exactly one element) and NOT (absence).
// The declarations are complete (bases, constructor, kept arguments); the
// calls, waits, weights and printable forms of these commands are added here
// when the element commands are built. Until then a call raises
// NotImplementedError (the default of the command protocol).
#include "dsl.hpp"

namespace dsl {

py::object make_count(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "COUNT",
                            {required("selector"), optional("displayed", py::bool_(true)),
                             wait("_wait_timeout")});
}

py::object make_one(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "ONE",
                            {required("selector"), optional("properties", py::str("")),
                             optional("displayed", py::bool_(false)),
                             optional("strip", py::bool_(true)), wait("_wait_timeout")});
}

py::object make_not(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "NOT",
                            {required("selector"), optional("attr", py::str("")),
                             wait("_wait_timeout")});
}

}  // namespace dsl
