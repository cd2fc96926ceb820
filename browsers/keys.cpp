// Keys: a named key, a combination given as a list or tuple, or plain text,
// sent to each target in one typing call, retried while the target refuses.
#include "actions.hpp"

namespace browsers {

namespace {

// The code text of the key constant that `name` names after upper-casing,
// or an empty object when it names none.
py::object key_constant(const Globals& g, py::handle name) {
    py::object upper = py::reinterpret_borrow<py::object>(name).attr("upper")();
    if (!PyUnicode_Check(upper.ptr())) return py::object();
    py::object value = tessaly::attr_or(g["Keys"], upper, py::none());
    if (!PyUnicode_Check(value.ptr())) return py::object();
    return value;
}

py::str key_text(const Globals& g, py::handle key) {
    if (is_list_or_tuple(key)) {
        py::list parts;
        for (py::handle item : key) {
            py::object code = key_constant(g, item);
            parts.append(code ? code : py::reinterpret_borrow<py::object>(item));
        }
        return py::str("").attr("join")(parts);
    }
    py::str text = py::str(key);
    if (py::len(text) > 1) {
        py::object code = key_constant(g, text);
        if (code) return py::str(code);
    }
    return text;
}

py::object set_key(const Globals& g, py::object self, py::object selector, py::object key,
                   py::object multi_selector, py::object wait_timeout) {
    bool multi = tessaly::truth(multi_selector);
    py::str text;
    auto search = [&]() -> py::object {
        text = key_text(g, key);  // a bad key ends the action before any search
        return find_targets(g, self, selector, multi, false, false, wait_timeout);
    };
    auto act = [&](py::object targets) -> py::object {
        for (py::handle item : targets) {
            py::object el = py::reinterpret_borrow<py::object>(item);
            py::str keys = text;
            py::object send = py::cpp_function([el, keys]() { return el.attr("send_keys")(keys); });
            // The typing retries within the configured wait, whatever the search waited.
            probe_call(g, send, interaction_errors(g), py::none(), scroll_of(self, el));
        }
        return py::none();
    };
    return restart_on_stale(g, searchable_again(selector) && !multi, wait_timeout, search, act);
}

}  // namespace

void add_keys_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "set_key",
        [g](py::object self, py::object selector, py::object key, py::object multi_selector,
            py::object wait_timeout) {
            return set_key(g, self, selector, key, multi_selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("key"), py::arg("multi_selector") = false,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
