// tokenizer, weigh_selector, map_selector and scop_selector.
#include "selectors.hpp"

#include "parts.hpp"
#include "support.hpp"

namespace grammel {

namespace {

bool is_collection(py::handle obj) {
    return tessaly::truth(module_attr("is_collect")(obj));
}

bool is_pointer(py::handle obj) {
    return is_instance_of(obj, "FP") || is_instance_of(obj, "SP");
}

// The weight as computed: each single selector 1 + weigh, each pointer its
// length + weigh, collections summed; no scaling here.
py::object raw_weight(py::handle selector, py::handle weigh) {
    // The function calls itself once per nesting level, and a list that contains itself would
    // never end; the guard is there to bound the depth.
    tessaly::RecursionGuard guard(" in weigh_selector");
    if (is_collection(selector)) {
        // `weigh` is added per single selector, not per collection: with a `weigh` of 1, two
        // selectors beside a nested collection of two more give 2 + 2 + 4 = 8, and an empty
        // collection gives 0.
        py::object total = py::int_(0);
        for (py::handle item : selector) total = total + raw_weight(item, weigh);
        return total;
    }
    if (is_pointer(selector)) return py::int_(py::len(selector)) + py::reinterpret_borrow<py::object>(weigh);
    return py::int_(1) + py::reinterpret_borrow<py::object>(weigh);
}

}  // namespace

// Only the space character is removed, tabs and line breaks stay. Emptiness is tested after the
// removal, so a text of nothing but spaces and quotes is refused too.
py::str tokenize(py::handle token, bool is_null) {
    py::object text = py::str(token).attr("lower")();
    for (const char* ch : {" ", "'", "\""}) text = text.attr("replace")(ch, "");
    if (!is_null && py::len(text) == 0)
        tessaly::raise_builtin(PyExc_ValueError, py::str("Недопустимое значение идентификатора!"));
    return text;
}

// A false timeout leaves the weight unscaled. The division is Python's true division: weight 3
// with timeout 5 gives 3 * 2.5 = 7.5, rounded up to 8, while timeout 1 halves the weight to 1.5,
// rounded up to 2.
py::object selector_weight(py::handle selector, py::handle weigh, py::handle timeout) {
    py::object weight = raw_weight(selector, weigh);
    // A failing truth test passes its error out (it is no "true").
    if (tessaly::truth(timeout))
        weight = weight * (py::reinterpret_borrow<py::object>(timeout) / py::int_(2));
    // Lengths must be whole and not negative: round up, never below 0.
    py::object whole = py::module_::import("math").attr("ceil")(weight);
    if (whole < py::int_(0)) return py::int_(0);
    return whole;
}

// Only a text that begins with "scope::" is resolved; 7 is the length of that prefix.
// "scope::token" reads `token` from the unnamed scope.
py::object scope_reference(py::handle selector) {
    py::object text = py::reinterpret_borrow<py::object>(selector);
    if (!tessaly::compare(text.attr("find")("scope::"), py::int_(0), Py_EQ)) return text;
    py::object rest = text[py::slice(7, PY_SSIZE_T_MAX, 1)];
    py::object scope_name = py::str("");
    py::object var = rest;
    if (tessaly::contains(rest, py::str("/"))) {
        py::list pieces = rest.attr("split")("/");
        scope_name = pieces[0];
        // Only the first slash separates, because scope names may not contain one but variables
        // may: "scope::user/a/b" is the variable "a/b" of "user".
        var = py::str("/").attr("join")(pieces[py::slice(1, PY_SSIZE_T_MAX, 1)]);
    }
    py::object scope = module_attr("SCOPE")(scope_name);
    // Membership is tested first because indexing a scope with an unknown variable returns a
    // LazyArg instead of failing.
    if (tessaly::contains(scope, var)) return scope[var];
    tessaly::raise_builtin(PyExc_ValueError, text);
}

py::object tokenize_flagged(py::object token, py::object is_null) {
    return tokenize(token, tessaly::truth(is_null));
}

// A false selector gives an empty list without calling `call`. A collection is mapped one level
// deep, so nested collections reach `call` whole, and a single selector gives the bare result, not
// a list.
py::object map_selector(py::object selector, py::object call) {
    if (!tessaly::truth(selector)) return py::list();
    if (is_collection(selector)) {
        py::list out;
        for (py::handle item : selector) out.append(call(item));
        return out;
    }
    return call(selector);
}

void bind_tokenizer(ModuleInit& init) {
    def_fn(init, "tokenizer", &tokenize_flagged, py::arg("token"), py::arg("is_null") = false);
}

void bind_selector_helpers(ModuleInit& init) {
    def_fn(init, "weigh_selector", &selector_weight, py::arg("selector"), py::arg("weigh") = 0,
                py::arg("timeout") = 0);
    def_fn(init, "map_selector", &map_selector, py::arg("selector"), py::arg("call"));
}

void bind_scop_selector(ModuleInit& init) {
    def_fn(init, "scop_selector", &scope_reference, py::arg("selector"));
}

}  // namespace grammel
