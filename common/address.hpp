// Addresses shown to people: a hub or site address may carry
// "user:password@", a signed address a token in its query; neither reaches a
// message, a repr, a record or a log. One rule finds the user part for every
// module.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// The text form of `address` as a message, a listing or a file name shows
// it: the password of every user part in it replaced by "***" and the values
// of its query too ("?token=***"), so neither a password nor a signed
// address's token is shown. A text may hold several addresses, as a list
// shown in a message does; a text without either is returned unchanged.
// Requests keep using the real address.
py::str mask_password(py::handle address);

// `address` as a record, a printable form or a console row shows it: without
// its user part ("scheme://user:password@host/x" -> "scheme://host/x"), by
// the rule mask_password uses. A value that is no text is returned as it is.
py::object strip_user_info(py::handle address);
// The same for every address inside a text (an address ends at white space
// or a quote there).
py::object strip_user_info_in_text(py::handle text);

// Whether `address` is a text whose scheme names no host (data:, about:,
// file:, chrome:): such an address is taken as written, with no base address
// before it and no user part or query to hide ("about:8080" is a host and
// its port, not a scheme).
bool taken_as_written(py::handle address);

// Rewrites the texts `error` carries (its arguments, `msg`, and the errors
// chained to it or held in its arguments) so that neither `address` nor its
// user part shows the password: client errors quote the address they could
// not use.
void scrub_address(py::handle error, py::handle address);

}  // namespace tessaly
