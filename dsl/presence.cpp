// Presence checks: COUNT, ONE (exactly one element) and NOT (absence).
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in counts.cpp and absence.cpp.
#include "elements.hpp"

namespace dsl {

namespace {

// The results before the first call.
void no_count_yet(py::handle self, const Bound&) { self.attr("_data") = py::int_(0); }
void nothing_read_yet(py::handle self, const Bound&) { self.attr("_data") = py::str(""); }

}  // namespace

py::object make_count(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "COUNT",
        {required("selector"), optional("displayed", py::bool_(true)), wait("_wait_timeout")},
        &count_behaviour, &no_count_yet);
}

py::object make_one(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "ONE",
                           {required("selector"), optional("properties", py::str("")),
                            optional("displayed", py::bool_(false)),
                            optional("strip", py::bool_(true)), wait("_wait_timeout")},
                           &one_behaviour, &nothing_read_yet);
}

py::object make_not(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "NOT",
        {required("selector"), optional("attr", py::str("")), wait("_wait_timeout")},
        &not_behaviour, &nothing_read_yet);
}

}  // namespace dsl
