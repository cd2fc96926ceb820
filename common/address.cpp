#include "address.hpp"
#include "pyops.hpp"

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

constexpr auto none = std::u32string::npos;

// The user part of one address: `text` from its start, which is right after
// "://" or the start of a text. `at` is the "@" that ends it (npos without
// one), `colon` the colon before the password (npos without a password).
struct UserPart {
    std::size_t colon = none;
    std::size_t at = none;
};

// The user part ends at the last "@" of the authority; the authority ends at
// the first "/", "?" or "#", except that a password may hold "/"
// ("u:pa/ss@host"): then it ends at "?" or "#" only, unless what comes before
// that "/" reads as a host, host:port or an IPv6 host.
UserPart user_part(const std::u32string& text) {
    std::size_t end = text.find_first_of(U"/?#");
    if (end == 0) return {};
    std::size_t at = text.rfind(U'@', end == none ? none : end);
    if (at != none && (end == none || at < end)) {
        std::size_t colon = text.find(U':');
        return {colon < at ? colon : none, at};
    }
    std::size_t wide = text.find_first_of(U"?#");
    at = text.rfind(U'@', wide == none ? none : wide);
    if (at == none || (wide != none && at > wide)) return {};
    std::u32string head = text.substr(0, end);
    std::size_t c = head.find(U':');
    if (c == none || head[0] == U'[' || is_digits(head.substr(c + 1))) return {};
    return {c, at};
}

// The values of the query of `address` (from its first "?" at or after
// `from` to "#") replaced by "***"; a name without a value stays.
std::u32string mask_query(const std::u32string& address, std::size_t from) {
    std::size_t q = address.find(U'?', from);
    if (q == none) return address;
    std::size_t end = address.find(U'#', q);
    if (end == none) end = address.size();
    std::u32string out = address.substr(0, q + 1);
    for (std::size_t i = q + 1; i <= end;) {
        std::size_t next = address.find_first_of(U"&;", i);
        if (next == none || next > end) next = end;
        std::u32string item = address.substr(i, next - i);
        std::size_t eq = item.find(U'=');
        if (eq != none && eq + 1 < item.size()) item = item.substr(0, eq + 1) + U"***";
        out += item;
        if (next < end) out += address[next];
        i = next + 1;
    }
    return out + address.substr(end);
}

std::u32string mask_one(const std::u32string& text, bool query) {
    UserPart u = user_part(text);
    std::u32string out = text;
    std::size_t host = u.at == none ? 0 : u.at + 1;
    if (u.colon != none) {
        out = text.substr(0, u.colon + 1) + U"***" + text.substr(u.at);
        host = u.colon + 1 + 3 + 1;
    }
    return query ? mask_query(out, host) : out;
}

// Without a scheme before it, a user part without a password is no user part
// ("anna@host.test" is a mailbox).
std::u32string strip_one(const std::u32string& text, bool after_scheme) {
    UserPart u = user_part(text);
    if (u.at == none || (!after_scheme && u.colon == none)) return text;
    return text.substr(u.at + 1);
}

bool opaque_scheme(const std::u32string& text) {
    for (const char32_t* scheme : {U"data:", U"about:", U"file:", U"chrome:"}) {
        std::u32string want(scheme);
        if (text.size() < want.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < want.size(); ++i) {
            char32_t c = text[i];
            if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
            same = c == want[i];
        }
        if (!same) continue;
        std::size_t end = text.find_first_of(U"/?#", want.size());
        return !is_digits(text.substr(want.size(), end == none ? none : end - want.size()));
    }
    return false;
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

// Where an address inside a text ends: white space, a quote or an angle
// bracket follows it there.
bool ends_address(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'"' || c == U'\'' ||
           c == U'<' || c == U'>';
}

// `one(address, after_scheme)` applied to every address in `s`. The start of
// the text counts as the start of an address only for `from_start`; with
// `in_text`, an address ends where ends_address says (in a message, words
// follow it).
template <typename One>
std::u32string each_address(const std::u32string& s, bool from_start, bool in_text, One one) {
    std::u32string out;
    std::size_t from = 0;
    bool first = true;
    while (true) {
        std::size_t scheme = s.find(U"://", from);
        std::size_t piece_end = scheme == none ? s.size() : scheme;
        std::u32string piece = s.substr(from, piece_end - from);
        if (first && !from_start) {
            out += piece;
        } else if (in_text) {
            std::size_t cut = 0;
            while (cut < piece.size() && !ends_address(piece[cut])) ++cut;
            out += one(piece.substr(0, cut), !first) + piece.substr(cut);
        } else {
            out += one(piece, !first);
        }
        first = false;
        if (scheme == none) break;
        out += U"://";
        from = scheme + 3;
    }
    return out;
}

// Every address in `s` masked. The query of a text without a scheme is an
// address's only when the text is one word.
std::u32string mask_text(const std::u32string& s, bool from_start, bool in_text) {
    if (s.find_first_of(U"@?") == none || (from_start && opaque_scheme(s))) return s;
    bool one_word = true;
    for (char32_t c : s) one_word = one_word && !ends_address(c);
    return each_address(s, from_start, in_text, [one_word](const std::u32string& a, bool scheme) {
        return mask_one(a, scheme || one_word);
    });
}

std::u32string strip_text(const std::u32string& s, bool from_start, bool in_text) {
    if (s.find(U'@') == none || (from_start && opaque_scheme(s))) return s;
    return each_address(s, from_start, in_text,
                        [](const std::u32string& a, bool scheme) { return strip_one(a, scheme); });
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
        py::object v = attr_or(error, field, py::handle());
        if (!v) continue;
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

py::object strip_user_info(py::handle address) {
    if (!PyUnicode_Check(address.ptr())) return py::reinterpret_borrow<py::object>(address);
    return from_u32(strip_text(to_u32(address), true, false));
}

py::object strip_user_info_in_text(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) return py::reinterpret_borrow<py::object>(text);
    return from_u32(strip_text(to_u32(text), false, true));
}

bool taken_as_written(py::handle address) {
    return PyUnicode_Check(address.ptr()) && opaque_scheme(to_u32(address));
}

void scrub_address(py::handle error, py::handle address) {
    if (taken_as_written(address)) return;  // nothing in it to hide
    py::str raw(address);
    py::str shown = mask_password(raw);
    std::unordered_set<PyObject*> seen;
    scrub_one(error, raw, shown, seen, 0);
    // A client may quote the address without its scheme ("u:p@host:x") or
    // only its query: the user part and the query are masked wherever they
    // stand.
    std::u32string r = to_u32(raw);
    std::size_t scheme = r.find(U"://");
    std::u32string rest = scheme == none ? r : r.substr(scheme + 3);
    UserPart u = user_part(rest);
    if (u.colon != none) {
        py::str user = from_u32(rest.substr(0, u.at + 1));
        py::str masked = from_u32(rest.substr(0, u.colon + 1) + U"***@");
        seen.clear();
        scrub_one(error, user, masked, seen, 0);
    }
    std::size_t q = rest.find(U'?', u.at == none ? 0 : u.at + 1);
    if (q != none) {
        std::u32string query = rest.substr(q, rest.find(U'#', q) == none ? none : rest.find(U'#', q) - q);
        std::u32string masked = mask_query(query, 0);
        if (masked != query) {
            seen.clear();
            scrub_one(error, from_u32(query), from_u32(masked), seen, 0);
        }
    }
}

}  // namespace tessaly
