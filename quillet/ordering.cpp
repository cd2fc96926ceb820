// Member order under the order settings: an explicit order list, a sort key
// and a reverse flag.
#include "quillet.hpp"

namespace quillet {

OrderSettings read_settings(py::handle ns) {
    OrderSettings s;
    auto setting = [&](const char* name) -> py::object {
        py::str key(name);
        if (!contains(ns, key)) return py::object();
        return ns[key];
    };
    py::object key = setting("__ordo_quillet_key__");
    if (key && PyFunction_Check(key.ptr())) s.key = key;
    py::object reverse = setting("__ordo_quillet_reverse__");
    if (reverse && PyBool_Check(reverse.ptr())) s.reverse = reverse.ptr() == Py_True;
    py::object order = setting("__ordo_quillet__");
    if (order && (PyList_Check(order.ptr()) || PyTuple_Check(order.ptr()))) s.order = order;
    return s;
}

// The sort key of a member: its listed position, else the key given, else its name.
static py::object listed_position(py::tuple held, py::object member) {
    py::dict pos = held[0];
    py::object fallback = held[1];
    if (pos.contains(member)) return pos[member];
    if (!fallback.is_none()) return fallback(member);
    return member[py::int_(0)];
}

py::list sort_names(py::handle names, py::handle order, py::handle key, bool reverse) {
    py::object sorted = tessaly::builtin("sorted");
    py::object sort_key = py::reinterpret_borrow<py::object>(key);
    if (!order.is_none()) {
        // Position of each listed name at its first occurrence. A listed name
        // with blanks at its ends also places the member its stripped form
        // names, unless that form is listed itself.
        py::dict pos;
        py::dict loose;
        Py_ssize_t i = 0;
        for (py::handle item : order) {
            if (PyUnicode_Check(item.ptr())) {
                if (!pos.contains(item)) pos[item] = py::int_(i);
                py::object bare = item.attr("strip")();
                if (!loose.contains(bare)) loose[bare] = py::int_(i);
            }
            ++i;
        }
        for (auto kv : tessaly::dict_items(loose))
            if (!pos.contains(kv.first)) pos[kv.first] = kv.second;
        py::object fallback = sort_key;
        sort_key = tessaly::bind_held(py::cpp_function(&listed_position),
                                      py::make_tuple(pos, fallback));
    }
    return sorted(names, py::arg("key") = sort_key, py::arg("reverse") = py::bool_(reverse));
}

}  // namespace quillet
