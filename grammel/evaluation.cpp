// Evaluating an expression node against the browser object. Comparisons,
// containment, pattern and logical codes are waiting checks polled until they
// hold or the node's time-out passes; arithmetic, subscript and rounding wait
// for each operand's value and compute once.
#include "evaluation.hpp"

#include "lazy_kit.hpp"

namespace grammel {

namespace {

enum class Code { RE, AND, OR, NOT, EQ, NE, GT, LT, NGT, RGT, GE, LE,
                  ITEM, ROUND, ADD, SUB, MUL, DIV, FDIV, MOD, POW, UNKNOWN };

constexpr std::pair<const char*, Code> kCodes[] = {
    {"RE", Code::RE},     {"AND", Code::AND},     {"OR", Code::OR},   {"NOT", Code::NOT},
    {"EQ", Code::EQ},     {"NE", Code::NE},       {"GT", Code::GT},   {"LT", Code::LT},
    {"NGT", Code::NGT},   {"RGT", Code::RGT},     {"GE", Code::GE},   {"LE", Code::LE},
    {"ITEM", Code::ITEM}, {"ROUND", Code::ROUND}, {"ADD", Code::ADD}, {"SUB", Code::SUB},
    {"MUL", Code::MUL},   {"DIV", Code::DIV},     {"FDIV", Code::FDIV}, {"MOD", Code::MOD},
    {"POW", Code::POW},
};

Code code_of(py::handle op) {
    if (!PyUnicode_Check(op.ptr())) return Code::UNKNOWN;
    for (const auto& [name, code] : kCodes)
        if (PyUnicode_CompareWithASCIIString(op.ptr(), name) == 0) return code;
    return Code::UNKNOWN;
}

bool is_polled(Code c) { return c <= Code::LE; }

double seconds(py::handle value) {
    double s = PyFloat_AsDouble(value.ptr());
    if (s == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return s;
}

py::object steal(PyObject* result) {
    if (!result) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

py::object compare(py::handle a, py::handle b, int op) {
    return steal(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}

using tessaly::contains;

bool is_collect(py::handle value) {
    return truthy(module_attr("is_collect")(value));
}

// A container for the comparison rules: a collection value, a dictionary or
// a text.
bool is_container(py::handle value) {
    return is_collect(value) || PyDict_Check(value.ptr()) || PyUnicode_Check(value.ptr());
}

py::object lowered(py::handle value) {
    return value.attr("lower")();
}

py::list lowered_texts(py::handle values) {
    py::list out;
    for (auto item : values) out.append(lowered(text(item)));
    return out;
}

// Every element x of `items` gives a true `x >> other` (or `x << other`).
bool every_shift(py::handle items, py::handle other, bool right) {
    for (auto x : items) {
        py::object r = steal(right ? PyNumber_Rshift(x.ptr(), other.ptr())
                                   : PyNumber_Lshift(x.ptr(), other.ptr()));
        if (!truthy(r)) return false;
    }
    return true;
}

// `item` in `container`, case ignored: a collection or dictionary becomes the
// list of its elements' (keys') lower-cased texts, kept in the node's field;
// a text is searched lower-cased; anything else is tested element by element
// with a shift (`x >> container` or `x << container` for every x of item).
bool contained_ignoring_case(py::handle self, py::handle container, py::handle item,
                             const char* field, bool right) {
    if (is_collect(container) || PyDict_Check(container.ptr())) {
        py::list names = lowered_texts(container);
        self.attr(field) = names;
        return contains(names, lowered(text(item)));
    }
    if (PyUnicode_Check(container.ptr())) {
        py::object needle = lowered(item);
        return contains(lowered(container), needle);
    }
    return every_shift(item, container, right);
}

// second[:len(first)] or second[-len(first):]
py::object edge_slice(py::handle seq, py::handle first, bool head) {
    Py_ssize_t n = PyObject_Size(first.ptr());
    if (n < 0) throw py::error_already_set();
    py::object bound = py::int_(head ? n : -n);
    py::object cut = head ? steal(PySlice_New(Py_None, bound.ptr(), Py_None))
                          : steal(PySlice_New(bound.ptr(), Py_None, Py_None));
    return steal(PyObject_GetItem(seq.ptr(), cut.ptr()));
}

}  // namespace

py::object op_wait(const std::function<py::object()>& call, py::handle timeout) {
    py::object result = py::str("");
    double wait = truthy(timeout) ? seconds(timeout) : seconds(config_item("WAIT_TIMEOUT"));
    double deadline = tessaly::monotonic() + wait;
    py::str empty("");
    while (deadline > tessaly::monotonic()) {
        result = call();
        if (PyBool_Check(result.ptr())) {
            if (result.ptr() == Py_True) return result;
        } else if (!result.is_none()) {
            int eq = PyObject_RichCompareBool(result.ptr(), empty.ptr(), Py_EQ);
            if (eq < 0) throw py::error_already_set();
            if (!eq) return result;
        }
        // time.sleep releases the GIL, so other workers run while this polls.
        tessaly::sleep(seconds(config_item("WAIT_FREQUENCY")));
    }
    return result;
}

py::object op_add(py::handle arg1, py::handle arg2) {
    if (PyUnicode_Check(arg1.ptr())) return steal(PyUnicode_Concat(arg1.ptr(), text(arg2).ptr()));
    if (PyUnicode_Check(arg2.ptr())) return steal(PyUnicode_Concat(text(arg1).ptr(), arg2.ptr()));
    return steal(PyNumber_Add(arg1.ptr(), arg2.ptr()));
}

py::object evaluate(py::handle self_h, py::handle browser_h) {
    py::object self = py::reinterpret_borrow<py::object>(self_h);
    py::object browser = py::reinterpret_borrow<py::object>(browser_h);
    py::object first = self.attr("_arg1"), second = self.attr("_arg2");
    if (!truthy(self.attr("is_left"))) std::swap(first, second);
    py::object op = self.attr("_operator");
    Code code = code_of(op);

    // One operand's value, waited for with that operand's own time-out.
    auto wait_value = [&](py::handle operand) {
        return op_wait([&]() { return resolve(operand, browser); }, self.attr("timeout")(operand));
    };

    if (is_polled(code)) {
        if (code == Code::GT || code == Code::NGT) self.attr("_data2") = wait_value(second);
        if (code == Code::LT || code == Code::RGT) self.attr("_data1") = wait_value(first);
        // A lazy operand's truth is not its value's (a scope pointer has
        // length 0): only a plain empty operand ends the check at once.
        if ((code == Code::GE || code == Code::LE) && !is_instance_of(first, "Lazy") &&
            !truthy(first))
            return py::bool_(false);

        auto poll = [&]() -> py::object {
            bool read_first = code != Code::NOT && code != Code::LT && code != Code::RGT;
            bool read_second = code != Code::GT && code != Code::NGT;
            if (read_first) self.attr("_data1") = resolve(first, browser);
            if (read_second) self.attr("_data2") = resolve(second, browser);
            py::object a = self.attr("_data1"), b = self.attr("_data2");
            switch (code) {
                case Code::RE:
                    return py::bool_(!module_attr("re").attr("match")(b, a).is_none());
                case Code::AND: return py::bool_(truthy(b) && truthy(a));
                case Code::OR: return py::bool_(truthy(a) || truthy(b));
                case Code::NOT: return py::bool_(!truthy(b));
                case Code::EQ: return compare(a, b, Py_EQ);
                case Code::NE: return compare(a, b, Py_NE);
                case Code::GT:
                    if (is_container(b)) return py::bool_(contains(b, a));
                    return compare(a, b, Py_GT);
                case Code::LT:
                    if (is_container(a)) return py::bool_(contains(a, b));
                    return compare(a, b, Py_LT);
                case Code::NGT: return py::bool_(contained_ignoring_case(self, b, a, "_data2", true));
                case Code::RGT: return py::bool_(contained_ignoring_case(self, a, b, "_data1", false));
                case Code::GE:
                    if (is_container(b)) return compare(a, edge_slice(b, a, true), Py_EQ);
                    return compare(a, b, Py_GE);
                case Code::LE:
                    if (is_container(b)) return compare(a, edge_slice(b, a, false), Py_EQ);
                    return compare(a, b, Py_LE);
                default: return py::bool_(false);
            }
        };
        return op_wait(poll, self.attr("timeout")());
    }

    if (code != Code::ROUND) self.attr("_data1") = wait_value(first);
    self.attr("_data2") = wait_value(second);
    py::object a = self.attr("_data1"), b = self.attr("_data2");
    switch (code) {
        case Code::ITEM: return steal(PyObject_GetItem(a.ptr(), b.ptr()));
        case Code::ROUND:
            return py::module_::import("builtins").attr("round")(steal(PyNumber_Float(b.ptr())));
        case Code::ADD: return op_add(a, b);
        case Code::SUB: return steal(PyNumber_Subtract(a.ptr(), b.ptr()));
        case Code::MUL: return steal(PyNumber_Multiply(a.ptr(), b.ptr()));
        case Code::DIV: return steal(PyNumber_TrueDivide(a.ptr(), b.ptr()));
        case Code::FDIV: return steal(PyNumber_FloorDivide(a.ptr(), b.ptr()));
        case Code::MOD: return steal(PyNumber_Remainder(a.ptr(), b.ptr()));
        case Code::POW: return steal(PyNumber_Power(a.ptr(), b.ptr(), Py_None));
        default:
            tessaly::raise_error("Failed", concat({py::str("Неизвестный оператор "), text(op)}));
    }
}

}  // namespace grammel
