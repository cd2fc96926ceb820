// Value input: DATA types into fields, DATA_ATTR sets an attribute, KEY
// presses a key, CLEAR empties fields.
// The declarations are complete (bases, constructor, kept arguments); the
// calls, waits, weights and printable forms of these commands are added here
// when the element commands are built. Until then a call raises
// NotImplementedError (the default of the command protocol).
#include "dsl.hpp"

namespace dsl {

py::object make_data(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "DATA",
                            {required("selector"), required("data"),
                             optional("multi_selector", py::bool_(false)),
                             optional("clear", py::bool_(true)), wait("_wait_timeout"),
                             optional("delay", py::float_(0.0)), optional("press", py::str(""))});
}

py::object make_data_attr(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "DATA_ATTR",
                            {required("selector"), required("attr"), required("value"),
                             wait("_wait_timeout")});
}

py::object make_key(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "KEY",
                            {required("selector"), required("key"),
                             optional("multi_selector", py::bool_(false)), wait("_wait_timeout")});
}

py::object make_clear(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "CLEAR",
                            {variadic("selector"), optional("multi_selector", py::bool_(false)),
                             wait("_wait_timeout")});
}

}  // namespace dsl
