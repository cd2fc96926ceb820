// Value input: DATA types into fields, DATA_ATTR sets an attribute, KEY
// presses a key, CLEAR empties fields.
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in input_commands.cpp.
#include "elements.hpp"

namespace dsl {

py::object make_data(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "DATA",
        {required("selector"), required("data"), optional("multi_selector", py::bool_(false)),
         optional("clear", py::bool_(true)), wait("_wait_timeout"),
         optional("delay", py::float_(0.0)), optional("press", py::str(""), "_key")},
        &data_behaviour);
}

py::object make_data_attr(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "DATA_ATTR",
        {required("selector"), required("attr"), required("value"), wait("_wait_timeout")},
        &data_attr_behaviour);
}

py::object make_key(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "KEY",
                           {required("selector"), required("key"),
                            optional("multi_selector", py::bool_(false)), wait("_wait_timeout")},
                           &key_behaviour);
}

py::object make_clear(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "CLEAR",
        {variadic("selector"), optional("multi_selector", py::bool_(false)), wait("_wait_timeout")},
        &clear_behaviour);
}

}  // namespace dsl
