// Console text: durations, aligned key-value lists and the progress bar.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

py::object binop(PyObject* (*op)(PyObject*, PyObject*), py::handle a, py::handle b) {
    PyObject* r = op(a.ptr(), b.ptr());
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

py::object to_int(py::handle o) {
    PyObject* r = PyNumber_Long(o.ptr());
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

// `a, b = item` with the interpreter's errors for a wrong shape.
std::pair<py::object, py::object> unpack_pair(py::handle item) {
    PyObject* it = PyObject_GetIter(item.ptr());
    if (!it) {
        // Only what offers no iteration at all is "non-iterable"; the error
        // of an object's own __iter__ passes.
        if (!PyErr_ExceptionMatches(PyExc_TypeError) || PyType_GetSlot(Py_TYPE(item.ptr()), Py_tp_iter) ||
            PySequence_Check(item.ptr()))
            throw py::error_already_set();
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                     Py_TYPE(item.ptr())->tp_name);
        throw py::error_already_set();
    }
    py::object iter = py::reinterpret_steal<py::object>(it);
    py::object got[2];
    for (int i = 0; i < 2; ++i) {
        PyObject* x = PyIter_Next(iter.ptr());
        if (!x) {
            if (PyErr_Occurred()) throw py::error_already_set();
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            throw py::error_already_set();
        }
        got[i] = py::reinterpret_steal<py::object>(x);
    }
    PyObject* extra = PyIter_Next(iter.ptr());
    if (extra) {
        Py_DECREF(extra);
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw py::error_already_set();
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return {got[0], got[1]};
}

}  // namespace

py::object time_format(py::object timestamp, py::object nsec) {
    if (truth(timestamp)) {
        py::int_ sixty(60), one(1), two(2);
        py::object minutes =
            py::str(to_int(binop(PyNumber_FloorDivide, timestamp, sixty))).attr("zfill")(two);
        py::object seconds =
            py::str(to_int(binop(PyNumber_Remainder, timestamp, sixty))).attr("zfill")(two);
        py::object frac = py::str(binop(PyNumber_Remainder, timestamp, one));
        frac = frac[py::slice(py::int_(2), py::none(), py::none())];
        py::object text = minutes + py::str(":") + seconds + py::str(".") + frac;
        text = text[py::slice(py::none(), nsec, py::none())];
        return text.attr("ljust")(nsec);
    }
    if (!truth(nsec)) return py::str("00:00");
    py::object zeros = binop(PyNumber_Multiply, py::str("0"),
                             binop(PyNumber_Subtract, nsec, py::int_(6)));
    return py::str("00:00.") + zeros;
}

py::object format_list(py::object map_text, py::object delimiter, py::object null_value) {
    if (!truth(map_text)) return py::str("");
    py::object pairs = PyDict_Check(map_text.ptr()) ? map_text.attr("items")() : map_text;

    Py_ssize_t width = 0;
    for (py::handle item : pairs) {
        auto kv = unpack_pair(item);
        width = std::max<Py_ssize_t>(width, py::len(py::str(kv.first)));
    }
    bool keep_empty = truth(null_value);
    py::list lines;
    for (py::handle item : pairs) {
        auto kv = unpack_pair(item);
        py::str key(kv.first);
        py::object val = py::str(kv.second);
        if (py::len(val) == 0) {
            if (!keep_empty) continue;
            val = py::str("\"\"");
        }
        py::object pad = py::str(std::string(width - py::len(key), ' '));
        lines.append(py::str(" ") + key + pad + delimiter + val + py::str(" \n"));
    }
    return py::str("").attr("join")(lines);
}

void print_progress(py::object total, py::object value, py::object width) {
    py::object bar = binop(PyNumber_Subtract, width, py::int_(9));
    if (!truth(total) || bar <= py::int_(10)) return;
    // Looked up at every call: whatever sys.stdout is at the moment.
    py::object out = py::module_::import("sys").attr("stdout");
    out.attr("write")(py::str("\x1b[0G"));
    py::int_ hundred(100);
    py::object pct = to_int(binop(PyNumber_Multiply,
                                  binop(PyNumber_TrueDivide, value, total), hundred));
    if (pct > hundred) pct = hundred;
    py::object filled = to_int(binop(PyNumber_TrueDivide,
                                     binop(PyNumber_Multiply, bar, pct), hundred));
    py::object full = binop(PyNumber_Multiply, py::str("\u2588"), filled);
    py::object empty = binop(PyNumber_Multiply, py::str("\u2591"),
                             binop(PyNumber_Subtract, bar, filled));
    py::object line = binop(PyUnicode_Format, py::str(" %s%s [ %i%% ]"),
                            py::make_tuple(full, empty, pct));
    out.attr("write")(line);
    out.attr("flush")();
}

}  // namespace toolkin
