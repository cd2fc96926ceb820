// `@`, `&` and `|` over collections, element by element. A collection or
// dict on the right pairs every left element with every right element (all
// combinations); any other right value is tested against each left element
// whole. `@` is re.match with the right side as the pattern, from the first
// character of the left element; a single left value (what indexing a
// collection gives) is matched whole.
#include "collections.hpp"

namespace dsl::collection {

namespace {

struct PairTest {
    Code code;
    py::object match;  // re.match, for RE

    bool operator()(py::handle x, py::handle y) const {
        switch (code) {
            case Code::RE: return !match(y, x).is_none();
            case Code::AND: return tessaly::truth(x) && tessaly::truth(y);
            default: return tessaly::truth(x) || tessaly::truth(y);
        }
    }
};

py::object regex_match(const Globals& g) { return g["re"].attr("match"); }

}  // namespace

py::object check_patterns(const Globals& g, Code c, Meaning m, py::handle left, py::handle right) {
    PairTest test{c, c == Code::RE ? regex_match(g) : py::object()};
    Verdict v(m);
    if (c == Code::RE && !is_collect_or_dict(g, left)) {
        py::list one;
        one.append(left);
        return check_patterns(g, c, m, one, right);
    }
    if (is_collect_or_dict(g, right)) {
        for (py::handle x : left)
            for (py::handle y : right)
                if (v.decides(test(x, y))) return py::bool_(v.decided());
        return py::bool_(v.undecided());
    }
    for (py::handle x : left)
        if (v.decides(test(x, right))) return py::bool_(v.decided());
    return py::bool_(v.undecided());
}

}  // namespace dsl::collection
