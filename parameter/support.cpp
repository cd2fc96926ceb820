/*
 * Raises a Python exception of a given type through tessaly::raise_builtin.
 */
#include "parameter.hpp"

namespace parameter {

void raise_message(PyObject* exc_type, py::handle message) {
    tessaly::raise_builtin(exc_type, message);
}

}  // namespace parameter
