// Addresses shown to people: a hub or site address may carry
// "user:password@"; the password never reaches a message, a repr or a log.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// The text form of `address` with the password of every user part in it
// replaced by "***" (a text may hold several addresses, as a list shown in
// a message does); a text without one is returned unchanged. Requests keep
// using the real address.
py::str mask_password(py::handle address);

// Rewrites the texts `error` carries (its arguments, `msg`, and the errors
// chained to it or held in its arguments) so that neither `address` nor its
// user part shows the password: client errors quote the address they could
// not use.
void scrub_address(py::handle error, py::handle address);

}  // namespace tessaly
