// Addresses shown to people: a hub or site address may carry
// "user:password@"; the password never reaches a message, a repr or a log.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// The address (its text form) with the password of its user part replaced by
// "***"; an address without one is returned unchanged. Requests keep using
// the real address.
py::str mask_password(py::handle address);

}  // namespace tessaly
