// `>=` and `<=` over collections: beginnings and endings of texts, case
// ignored. The right value chooses the form: a collection or dict pairs
// every left element (the beginning or ending sought) with every right
// element (the text searched); a text is sought at the beginning or ending
// of each left element; anything else is compared by order with each left
// element.
#include "collections.hpp"

namespace dsl::collection {

namespace {

// The first (head) or last n code points of str(value); all of it when it
// is no longer; the empty text when n is 0.
py::object cut_of(py::handle value, Py_ssize_t n, bool head) {
    py::str t = tessaly::str_of(value);
    Py_ssize_t size = PyUnicode_GetLength(t.ptr());
    if (size < 0) throw py::error_already_set();
    if (n == 0) return py::str("");
    if (size <= n) return t;
    Py_ssize_t start = head ? 0 : size - n;
    return tessaly::steal(PyUnicode_Substring(t.ptr(), start, start + n));
}

bool affix_matches(py::handle pattern, py::handle value, bool head) {
    Py_ssize_t n = PyObject_Length(pattern.ptr());
    if (n < 0) throw py::error_already_set();
    py::object cut = cut_of(value, n, head);
    return tessaly::truth(tessaly::rich_compare(lowered_text(pattern), cut.attr("lower")(), Py_EQ));
}

bool pairwise_affixes(Meaning m, py::handle left, py::handle right, bool head) {
    Verdict v(m);
    for (py::handle y : right)
        for (py::handle x : left)
            if (v.decides(affix_matches(x, y, head))) return v.decided();
    return v.undecided();
}

bool text_affixes(Meaning m, py::handle left, py::handle text, bool head) {
    Verdict v(m);
    for (py::handle x : left)
        if (v.decides(affix_matches(text, x, head))) return v.decided();
    return v.undecided();
}

}  // namespace

py::object check_affixes(const Globals& g, Code c, Meaning m, py::handle left, py::handle right) {
    bool head = c == Code::GE;
    if (is_collect_or_dict(g, right)) return py::bool_(pairwise_affixes(m, left, right, head));
    if (PyUnicode_Check(right.ptr())) return py::bool_(text_affixes(m, left, right, head));
    return py::bool_(each_compared(m, left, right, head ? Py_GE : Py_LE));
}

}  // namespace dsl::collection
