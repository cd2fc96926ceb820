// Codecs of list, set, address and flag settings.
#include "parameter.hpp"

namespace parameter {

namespace {

bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

// Text is lower-cased, split at commas and stripped, and empty parts are dropped: "A, b,,B" gives
// ("a", "b", "b"). Order and duplicates are kept. Empty text gives an empty tuple.
py::tuple list_from_text(const Globals& g, py::object str_obj) {
    py::list parts;
    if (is_text(str_obj)) {
        for (py::handle part : str_obj.attr("lower")().attr("split")(",")) {
            py::object stripped = part.attr("strip")();
            if (truth(stripped)) parts.append(stripped);
        }
    } else if (truth(g["is_collect"](str_obj))) {
        // Members of a collection are normalised in the same way but not split, and one that
        // strips to "" is kept.
        for (py::handle each : str_obj) parts.append(str_of(each).attr("strip")().attr("lower")());
    } else {
        // Other input, such as None or a number, is refused with ValueError.
        tessaly::raise_builtin(PyExc_ValueError, str_obj);
    }
    return py::tuple(parts);
}

// A collection as the sorted, comma-joined texts of its distinct members; a
// text stays itself.
py::object list_to_text(const Globals& g, py::object lst) {
    // Members become text before duplicates are removed, so 1 and "1" count as one. Sorting makes
    // the result independent of set order: {"b", "a"} gives "a,b".
    if (truth(g["is_collect"](lst))) {
        py::set unique;
        for (py::handle each : lst) unique.add(str_of(each));
        py::list ordered = tessaly::builtin("sorted")(unique);
        return py::str(",").attr("join")(ordered);
    }
    if (is_text(lst)) return lst;
    tessaly::raise_builtin(PyExc_ValueError, lst);
}

// The frozenset drops the duplicates the list form keeps: "A, b,,B" gives the members "a" and "b".
py::object set_from_text(const Globals& g, py::object str_obj) {
    py::tuple items = list_from_text(g, str_obj);
    return tessaly::steal(PyFrozenSet_New(items.ptr()));
}

// An address with its scheme (http:// unless one is given), without a
// closing "/". An empty address stays empty: there is no address then.
py::object url_from_text(py::object url) {
    // Without this return, "" would gain the scheme and then lose a slash, ending as "http:/".
    if (PyUnicode_Check(url.ptr()) && PyUnicode_GET_LENGTH(url.ptr()) == 0) return url;
    if (!truth(url.attr("startswith")("file://")) && !truth(url.attr("startswith")("http://")) &&
        !truth(url.attr("startswith")("https://")))
        url = py::str("http://") + url;
    // Removes a single slash, so "host//" keeps one.
    if (truth(url.attr("endswith")("/"))) url = url[py::slice(py::none(), py::int_(-1), py::none())];
    return url;
}

// Only the exact text "True" yields True; "true" and "1" yield False. A value that is not text
// passes unchanged.
py::object bool_from_text(py::object data) {
    if (is_text(data)) return py::bool_(data.equal(py::str("True")));
    return data;
}

}  // namespace

// The catalogue looks these functions up by name, so they must be defined before it is registered.
void define_list_codecs(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn("serial_list", [g](py::object lst) { return list_to_text(g, lst); }, py::arg("lst"));
    init.def_fn(
        "deserial_list", [g](py::object str_obj) { return list_from_text(g, str_obj); },
        py::arg("str_obj"));
    init.def_fn("deserial_set", [g](py::object str_obj) { return set_from_text(g, str_obj); },
                py::arg("str_obj"));
}

void define_address_flag_codecs(tessaly::ModuleInit& init) {
    init.def_fn("deserial_url", &url_from_text, py::arg("url"));
    init.def_fn("deserial_bool", &bool_from_text, py::arg("data"));
}

}  // namespace parameter
