// Containment over collections. The sign points at the container: `a > b`
// and `a >> b` say that a is contained in b, `a < b` and `a << b` that b is
// contained in a.
//
// `>` and `<` use the interpreter's `in` on each container element (a
// searched collection element by element, any other searched value whole);
// only two single values (an indexed value and a number) are compared by
// order.
//
// `>>` and `<<` compare lower-cased texts as substrings; a collection
// container becomes the list of its elements' lower-cased texts, which the
// node keeps for its report. A container that is no collection, dict or text
// falls back to the shift operators element by element.
#include "collections.hpp"

namespace dsl::collection {

namespace {

// A number, None or a truth value holds nothing to look in: the check is
// refused in words that say so, not with the order comparison a tester
// may have meant.
void require_container(const Globals& g, py::handle container) {
    if (is_collect_or_dict(g, container) || PyUnicode_Check(container.ptr())) return;
    py::str message = py::str("Проверка вхождения: в ") + tessaly::printable(container) +
                      py::str(" ничего нет (> и < ищут в тексте или коллекции, "
                              "числа сравнивают >= и <=)");
    tessaly::raise_builtin(PyExc_TypeError, message);
}

bool every_pair_member(const Globals& g, Meaning m, py::handle searched, py::handle container) {
    require_container(g, container);
    Verdict v(m);
    for (py::handle c : container) {
        require_container(g, c);
        for (py::handle s : searched)
            if (v.decides(tessaly::contains(c, s))) return v.decided();
    }
    return v.undecided();
}

bool text_member(const Globals& g, Meaning m, py::handle searched, py::handle container) {
    require_container(g, container);
    Verdict v(m);
    for (py::handle c : container) {
        require_container(g, c);
        if (v.decides(tessaly::contains(c, searched))) return v.decided();
    }
    return v.undecided();
}

py::list lowered_elements(py::handle values) {
    py::list out;
    for (py::handle v : values) out.append(lowered_text(v));
    return out;
}

bool needle_in_each(Meaning m, py::handle needle, py::handle texts) {
    Verdict v(m);
    for (py::handle t : texts)
        if (v.decides(tessaly::contains(t, needle))) return v.decided();
    return v.undecided();
}

bool each_in_text(Meaning m, py::handle searched, py::handle text) {
    Verdict v(m);
    py::object haystack = text.attr("lower")();
    for (py::handle e : searched)
        if (v.decides(tessaly::contains(haystack, lowered_text(e)))) return v.decided();
    return v.undecided();
}

// element >> shift (or element << shift) for each element of `items`.
bool each_shifted(Meaning m, py::handle items, py::handle shift, bool right) {
    Verdict v(m);
    for (py::handle e : items) {
        py::object r = tessaly::steal(right ? PyNumber_Rshift(e.ptr(), shift.ptr())
                                            : PyNumber_Lshift(e.ptr(), shift.ptr()));
        if (v.decides(tessaly::truth(r))) return v.decided();
    }
    return v.undecided();
}

}  // namespace

py::object check_membership(const Globals& g, Code c, Meaning m, py::handle left,
                            py::handle right) {
    bool greater = c == Code::GT;
    py::handle searched = greater ? left : right;
    py::handle container = greater ? right : left;
    if (is_collect_or_dict(g, searched))
        return py::bool_(every_pair_member(g, m, searched, container));
    // Any other value searched in collected values is looked for in each of
    // them; only two single values are compared by order.
    if (PyUnicode_Check(searched.ptr()) || is_collect_or_dict(g, container))
        return py::bool_(text_member(g, m, searched, container));
    return tessaly::rich_compare(left, right, greater ? Py_GT : Py_LT);
}

py::object check_substrings(const Globals& g, Code c, Meaning m, py::handle node,
                            py::handle left, py::handle right) {
    bool inward = c == Code::NGT;  // a >> b: the right value is the container
    py::handle searched = inward ? left : right;
    py::handle container = inward ? right : left;
    if (is_collect_or_dict(g, container)) {
        py::list texts = lowered_elements(container);
        node.attr(inward ? "_data2" : "_data1") = texts;
        return py::bool_(needle_in_each(m, lowered_text(searched), texts));
    }
    if (PyUnicode_Check(container.ptr())) return py::bool_(each_in_text(m, searched, container));
    return py::bool_(each_shifted(m, searched, container, inward));
}

}  // namespace dsl::collection
