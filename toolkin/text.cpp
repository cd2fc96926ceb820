// Console text: durations, aligned key-value lists and the progress bar.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

// Builds console text from Python values with Python's own arithmetic, so integers and fractions
// follow the interpreter's rules. The two C API wrappers take over the new reference a call
// returns, or throw the Python error behind a null. The duration and list functions return their
// text, while the progress bar is written straight to sys.stdout.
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

}  // namespace

// nsec is the width of the whole text, not a count of decimals: 75.5 with nsec 8 gives "01", "15"
// and "5", joined as "01:15.5" and padded to eight characters.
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
    // "00:00." already takes six characters, so nsec 8 adds two zeros; below six the repeat count
    // is negative and adds nothing.
    py::object zeros = binop(PyNumber_Multiply, py::str("0"),
                             binop(PyNumber_Subtract, nsec, py::int_(6)));
    return py::str("00:00.") + zeros;
}

py::object format_list(py::object map_text, py::object delimiter, py::object null_value) {
    if (!truth(map_text)) return py::str("");
    py::object pairs = PyDict_Check(map_text.ptr()) ? map_text.attr("items")() : map_text;

    // The pairs are walked twice, first for the widest key, so a one-shot iterator will not do.
    // Keys whose empty value is later skipped still count towards the width.
    Py_ssize_t width = 0;
    for (py::handle item : pairs) {
        auto [key, value] = tessaly::unpack<2>(item);
        width = std::max<Py_ssize_t>(width, py::len(py::str(key)));
    }
    bool keep_empty = truth(null_value);
    py::list lines;
    for (py::handle item : pairs) {
        auto [first, second] = tessaly::unpack<2>(item);
        py::str key(first);
        py::object val = py::str(second);
        if (py::len(val) == 0) {
            if (!keep_empty) continue;
            val = py::str("\"\"");
        }
        py::object pad = py::str(std::string(width - py::len(key), ' '));
        lines.append(py::str(" ") + key + pad + delimiter + val + py::str(" \n"));
    }
    return py::str("").attr("join")(lines);
}

void print_progress(const Globals& g, py::object total, py::object value, py::object width) {
    py::object bar = binop(PyNumber_Subtract, width, py::int_(9));
    // Nine columns are kept for the frame and a two-digit percentage. A zero or None total stops
    // here, before the division below.
    if (!truth(total) || bar <= py::int_(10)) return;
    // Looked up at every call: whatever sys.stdout is at the moment.
    py::object out = g["sys"].attr("stdout");
    out.attr("write")(py::str("\x1b[0G"));
    py::int_ hundred(100);
    py::object pct = to_int(binop(PyNumber_Multiply,
                                  binop(PyNumber_TrueDivide, value, total), hundred));
    // Without the cap a value beyond total would overfill the bar: at 150% a bar of 50 would get
    // 75 full cells.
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
