#include "address.hpp"

namespace tessaly {

py::str mask_password(py::handle address) {
    py::str text(address);
    auto find = [&](py::handle s, const char* what) {
        return s.attr("find")(what).cast<Py_ssize_t>();
    };
    Py_ssize_t scheme = find(text, "://");
    Py_ssize_t start = scheme < 0 ? 0 : scheme + 3;
    py::object rest = text[py::slice(start, PY_SSIZE_T_MAX, 1)];
    Py_ssize_t end = py::len(rest);
    for (const char* stop : {"/", "?", "#"}) {
        Py_ssize_t i = find(rest, stop);
        if (i >= 0 && i < end) end = i;
    }
    py::object authority = rest[py::slice(0, end, 1)];
    // The host follows the last "@": a password may hold "@" itself.
    Py_ssize_t at = authority.attr("rfind")("@").cast<Py_ssize_t>();
    if (at < 0) return text;
    py::object user_info = authority[py::slice(0, at, 1)];
    Py_ssize_t colon = find(user_info, ":");
    if (colon < 0) return text;
    py::object head = text[py::slice(0, start, 1)];
    py::object user = user_info[py::slice(0, colon + 1, 1)];
    py::object tail = rest[py::slice(at, PY_SSIZE_T_MAX, 1)];
    return py::str(head + user + py::str("***") + tail);
}

}  // namespace tessaly
