// Presence checks: COUNT, ONE (exactly one element) and NOT (absence).
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in counts.cpp and absence.cpp.
#include "elements.hpp"

namespace dsl {

py::object make_count(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "COUNT",
        {required("selector"), optional("displayed", py::bool_(true)), wait("_wait_timeout")},
        &count_behaviour);
}

py::object make_one(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "ONE",
                           {required("selector"), optional("properties", py::str("")),
                            optional("displayed", py::bool_(false)),
                            optional("strip", py::bool_(true)), wait("_wait_timeout")},
                           &one_behaviour);
}

py::object make_not(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "NOT",
        {required("selector"), optional("attr", py::str("")), wait("_wait_timeout")},
        &not_behaviour);
}

}  // namespace dsl
