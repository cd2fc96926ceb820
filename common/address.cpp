#include "address.hpp"

#include <string>
#include <utility>
#include <unordered_set>

namespace tessaly {

namespace {

bool is_digits(const std::u32string& s) {
    if (s.empty()) return false;
    for (char32_t c : s)
        if (c < U'0' || c > U'9') return false;
    return true;
}

// One address: `text` from its start, which is right after "://" or the
// start of a text. The user part ends at the last "@" of the authority;
// the authority ends at the first "/", "?" or "#", except that a password
// may hold "/" ("u:pa/ss@host"): then it ends at "?" or "#" only, unless
// what comes before that "/" reads as host:port. Gives the places of the
// colon before the password and of the "@" after it; npos without one.
std::pair<std::size_t, std::size_t> password_span(const std::u32string& text) {
    constexpr auto none = std::u32string::npos;
    std::size_t end = text.find_first_of(U"/?#");
    std::size_t at = text.rfind(U'@', end == none ? none : end);
    if (end == 0) return {none, none};
    if (at == none || (end != none && at > end)) {
        std::size_t wide = text.find_first_of(U"?#");
        at = text.rfind(U'@', wide == none ? none : wide);
        if (at == none || (wide != none && at > wide)) return {none, none};
        std::u32string before_slash = text.substr(0, end);
        std::size_t c = before_slash.find(U':');
        if (c == none || is_digits(before_slash.substr(c + 1))) return {none, none};
    }
    std::size_t colon = text.find(U':');
    if (colon == none || colon > at) return {none, none};
    return {colon, at};
}

std::u32string mask_one(const std::u32string& text) {
    auto [colon, at] = password_span(text);
    if (at == std::u32string::npos) return text;
    return text.substr(0, colon + 1) + U"***" + text.substr(at);
}

std::u32string to_u32(py::handle s) {
    Py_ssize_t n = PyUnicode_GetLength(s.ptr());
    std::u32string out(static_cast<std::size_t>(n), U'\0');
    for (Py_ssize_t i = 0; i < n; ++i) out[i] = PyUnicode_ReadChar(s.ptr(), i);
    return out;
}

py::str from_u32(const std::u32string& s) {
    PyObject* o = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, s.data(),
                                            static_cast<Py_ssize_t>(s.size()));
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

bool is_blank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

// Every address in `s` masked. The start of the text counts as the start of
// an address only for `from_start`; with `blank_ends`, white space ends an
// address (in a message, words follow it).
std::u32string mask_text(const std::u32string& s, bool from_start, bool blank_ends) {
    if (s.find(U'@') == std::u32string::npos) return s;
    std::u32string out;
    std::size_t from = 0;
    bool first = true;
    while (true) {
        std::size_t scheme = s.find(U"://", from);
        std::size_t piece_end = scheme == std::u32string::npos ? s.size() : scheme;
        std::u32string piece = s.substr(from, piece_end - from);
        if (first && !from_start) {
            out += piece;
        } else if (blank_ends) {
            std::size_t cut = 0;
            while (cut < piece.size() && !is_blank(piece[cut])) ++cut;
            out += mask_one(piece.substr(0, cut)) + piece.substr(cut);
        } else {
            out += mask_one(piece);
        }
        first = false;
        if (scheme == std::u32string::npos) break;
        out += U"://";
        from = scheme + 3;
    }
    return out;
}

py::object clean_text(py::handle value, py::handle raw, py::handle shown) {
    if (!PyUnicode_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
    py::object text = value.attr("replace")(raw, shown);
    return from_u32(mask_text(to_u32(text), false, true));
}

void scrub_one(py::handle error, py::handle raw, py::handle shown,
               std::unordered_set<PyObject*>& seen, int depth) {
    if (error.is_none() || depth > 32 || !seen.insert(error.ptr()).second) return;
    if (!PyExceptionInstance_Check(error.ptr())) return;
    py::list args;
    for (py::handle a : py::tuple(error.attr("args"))) {
        if (PyExceptionInstance_Check(a.ptr())) scrub_one(a, raw, shown, seen, depth + 1);
        args.append(clean_text(a, raw, shown));
    }
    error.attr("args") = py::tuple(args);
    for (const char* field : {"msg", "reason"}) {
        if (!py::hasattr(error, field)) continue;
        py::object v = error.attr(field);
        if (PyExceptionInstance_Check(v.ptr())) scrub_one(v, raw, shown, seen, depth + 1);
        else if (PyUnicode_Check(v.ptr())) {
            try {
                error.attr(field) = clean_text(v, raw, shown);
            } catch (py::error_already_set& e) {
                if (!e.matches(PyExc_AttributeError)) throw;  // read-only field
            }
        }
    }
    scrub_one(error.attr("__cause__"), raw, shown, seen, depth + 1);
    scrub_one(error.attr("__context__"), raw, shown, seen, depth + 1);
}

}  // namespace

py::str mask_password(py::handle address) {
    py::str text(address);
    return from_u32(mask_text(to_u32(text), true, false));
}

void scrub_address(py::handle error, py::handle address) {
    py::str raw(address);
    py::str shown = mask_password(raw);
    std::unordered_set<PyObject*> seen;
    scrub_one(error, raw, shown, seen, 0);
    // A client may quote the address without its scheme ("u:p@host:x"):
    // the user part is masked wherever it stands.
    std::u32string r = to_u32(raw);
    std::size_t scheme = r.find(U"://");
    std::u32string rest = scheme == std::u32string::npos ? r : r.substr(scheme + 3);
    auto [colon, at] = password_span(rest);
    if (at == std::u32string::npos) return;
    py::str user = from_u32(rest.substr(0, at + 1));
    py::str masked = from_u32(rest.substr(0, colon + 1) + U"***@");
    seen.clear();
    scrub_one(error, user, masked, seen, 0);
}

}  // namespace tessaly
