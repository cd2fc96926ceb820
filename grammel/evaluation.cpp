// Evaluating an expression node against the browser object. Comparisons,
// containment, pattern and logical codes are waiting checks polled until they
// hold or the node's time-out passes; arithmetic, subscript and rounding wait
// for each operand's value and compute once.
#include "evaluation.hpp"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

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

// A name of the interpreter's builtins (no import: the module is at hand).
py::object builtin(const char* name) {
    PyObject* found = PyDict_GetItemString(PyEval_GetBuiltins(), name);
    if (!found) throw py::key_error(name);
    return py::reinterpret_borrow<py::object>(found);
}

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

// The time-outs of the nodes one evaluation met, each entry keeping its node
// alive. Most checks have a few nodes: those are found by a walk, long
// chains through an index.
class TimeoutMemo {
public:
    py::object find(PyObject* node) const {
        if (!index_.empty()) {
            auto found = index_.find(node);
            return found == index_.end() ? py::object() : entries_[found->second].second;
        }
        for (const auto& [key, value] : entries_)
            if (key.ptr() == node) return value;
        return py::object();
    }
    void store(py::handle node, py::object value) {
        entries_.emplace_back(py::reinterpret_borrow<py::object>(node), std::move(value));
        if (entries_.size() == kWalked)
            for (size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].first.ptr()] = i;
        else if (entries_.size() > kWalked)
            index_[node.ptr()] = entries_.size() - 1;
    }

private:
    static constexpr size_t kWalked = 16;
    std::vector<std::pair<py::object, py::object>> entries_;
    std::unordered_map<PyObject*, size_t> index_;
};

// What one evaluation reads once: the settings, the clock of the
// `time` module, the classes that tell timed operands, and the time-out of
// every node it met (keyed by the node, which the entry keeps alive). Nested
// nodes, evaluated through their operands' calls, join the evaluation open
// on their thread.
struct Evaluation {
    NameCache names;
    py::object wait_timeout_value;  // read when first needed
    py::object wait_frequency;      // read at the first pause
    py::object time = module_attr("time");
    py::object monotonic = time.attr("monotonic");
    py::object expression = module_attr("Expression");
    py::object base_dsl = module_attr_or_null("BaseDsl");
    py::str timeout_name{"timeout"};
    PyObject* node_timeout_rule = PyType_Check(expression.ptr())
        ? _PyType_Lookup(reinterpret_cast<PyTypeObject*>(expression.ptr()), timeout_name.ptr())
        : nullptr;
    TimeoutMemo timeouts;
    // The node's fields, by names made once.
    py::str arg1_name{"_arg1"}, arg2_name{"_arg2"}, data1_name{"_data1"}, data2_name{"_data2"},
        operator_name{"_operator"}, left_name{"_left"}, is_left_name{"is_left"};

    const py::object& wait_timeout() {
        if (!wait_timeout_value) wait_timeout_value = config_item("WAIT_TIMEOUT");
        return wait_timeout_value;
    }
};
thread_local Evaluation* open_evaluation = nullptr;

// Opens an evaluation on this thread unless one is open.
class EvaluationScope {
public:
    EvaluationScope() {
        if (open_evaluation) return;
        own_.emplace();
        open_evaluation = &*own_;
    }
    ~EvaluationScope() {
        if (own_) open_evaluation = nullptr;
    }
    Evaluation& operator*() const { return *open_evaluation; }
    Evaluation* operator->() const { return open_evaluation; }

private:
    std::optional<Evaluation> own_;
};

py::object field(py::handle obj, const py::str& name) {
    return steal(PyObject_GetAttr(obj.ptr(), name.ptr()));
}

void set_field(py::handle obj, const py::str& name, py::handle value) {
    if (PyObject_SetAttr(obj.ptr(), name.ptr(), value.ptr()) < 0) throw py::error_already_set();
}

double now(const Evaluation& ev) { return seconds(steal(PyObject_CallNoArgs(ev.monotonic.ptr()))); }

bool is_instance(py::handle obj, py::handle cls) {
    if (!cls) return false;
    return tessaly::is_instance(obj, cls);
}

bool is_timed(const Evaluation& ev, py::handle value) {
    return is_instance(value, ev.expression) || is_instance(value, ev.base_dsl);
}

// The object's own time-out method is the node rule (not one of a subclass
// or of the instance).
bool follows_node_rule(const Evaluation& ev, py::handle obj) {
    if (!ev.node_timeout_rule ||
        _PyType_Lookup(Py_TYPE(obj.ptr()), ev.timeout_name.ptr()) != ev.node_timeout_rule)
        return false;
    PyObject** dict = _PyObject_GetDictPtr(obj.ptr());
    if (!dict || !*dict) return true;
    PyObject* own = PyDict_GetItemWithError(*dict, ev.timeout_name.ptr());
    if (!own && PyErr_Occurred()) throw py::error_already_set();
    return own == nullptr;
}

py::object own_timeout(Evaluation& ev, py::handle node);

// value.timeout(), by the node rule (once per evaluation) where it applies.
py::object timeout_of(Evaluation& ev, py::handle value) {
    if (follows_node_rule(ev, value)) return own_timeout(ev, value);
    return value.attr("timeout")();
}

// The largest of the values, the first of equal ones (as max() picks).
py::object largest(const std::vector<py::object>& values) {
    py::object best = values.front();
    for (size_t i = 1; i < values.size(); ++i) {
        int r = PyObject_RichCompareBool(values[i].ptr(), best.ptr(), Py_GT);
        if (r < 0) throw py::error_already_set();
        if (r) best = values[i];
    }
    return best;
}

// A node's own time-out: the longest of its timed operands' time-outs, else
// CONFIG.WAIT_TIMEOUT. Every node is computed once per evaluation, its
// operands before it.
py::object own_timeout(Evaluation& ev, py::handle node) {
    if (py::object known = ev.timeouts.find(node.ptr())) return known;
    tessaly::RecursionGuard guard(" in a time-out");
    std::vector<py::object> waits{py::int_(0)};
    py::object arg1 = field(node, ev.arg1_name), arg2 = field(node, ev.arg2_name);
    if (is_timed(ev, arg1)) waits.push_back(timeout_of(ev, arg1));
    if (is_timed(ev, arg2)) waits.push_back(timeout_of(ev, arg2));
    py::object longest = largest(waits);
    py::object result = truthy(longest) ? longest : ev.wait_timeout();
    ev.timeouts.store(node, result);
    return result;
}

py::object timeout_with(Evaluation& ev, py::handle node, py::handle arg) {
    if (truthy(arg)) {
        if (is_timed(ev, arg)) return timeout_of(ev, arg);
        return ev.wait_timeout();
    }
    return own_timeout(ev, node);
}

// self.timeout(arg) as the node answers it.
py::object node_timeout_of(Evaluation& ev, py::handle node, py::handle arg) {
    if (follows_node_rule(ev, node)) return timeout_with(ev, node, arg);
    if (arg.is_none()) return node.attr("timeout")();
    return node.attr("timeout")(arg);
}

// self.is_left: the stored flag, unless a subclass answers otherwise.
py::object is_left(Evaluation& ev, py::handle self) {
    if (!PyType_Check(ev.expression.ptr())) return self.attr("is_left");
    PyObject* rule = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(ev.expression.ptr()),
                                    ev.is_left_name.ptr());
    if (rule && _PyType_Lookup(Py_TYPE(self.ptr()), ev.is_left_name.ptr()) == rule)
        return field(self, ev.left_name);
    return self.attr("is_left");
}

py::object wait_in(Evaluation& ev, const std::function<py::object()>& call, py::handle timeout) {
    py::object result = py::str("");
    double wait = truthy(timeout) ? seconds(timeout) : seconds(ev.wait_timeout());
    // One reading of the clock gives both the deadline and the first check.
    double start = now(ev);
    double deadline = start + wait;
    bool first = true;
    while (deadline > (first ? start : now(ev))) {
        first = false;
        result = call();
        if (PyBool_Check(result.ptr())) {
            if (result.ptr() == Py_True) return result;
        } else if (!result.is_none()) {
            int eq = PyObject_RichCompareBool(result.ptr(), py::str("").ptr(), Py_EQ);
            if (eq < 0) throw py::error_already_set();
            if (!eq) return result;
        }
        if (!ev.wait_frequency) ev.wait_frequency = config_item("WAIT_FREQUENCY");
        // time.sleep releases the GIL, so other workers run while this polls.
        double pause = seconds(ev.wait_frequency);
        py::object sleep = ev.time.attr("sleep");
        steal(PyObject_CallOneArg(sleep.ptr(), py::float_(pause < 0 ? 0.0 : pause).ptr()));
    }
    return result;
}

}  // namespace

py::object node_timeout(py::handle self, py::handle arg) {
    EvaluationScope ev;
    return timeout_with(*ev, self, arg);
}

py::object op_wait(const std::function<py::object()>& call, py::handle timeout) {
    EvaluationScope ev;
    return wait_in(*ev, call, timeout);
}

py::object op_add(py::handle arg1, py::handle arg2) {
    if (PyUnicode_Check(arg1.ptr())) return steal(PyUnicode_Concat(arg1.ptr(), text(arg2).ptr()));
    if (PyUnicode_Check(arg2.ptr())) return steal(PyUnicode_Concat(text(arg1).ptr(), arg2.ptr()));
    return steal(PyNumber_Add(arg1.ptr(), arg2.ptr()));
}

py::object evaluate(py::handle self_h, py::handle browser_h) {
    EvaluationScope ev;
    py::object self = py::reinterpret_borrow<py::object>(self_h);
    py::object browser = py::reinterpret_borrow<py::object>(browser_h);
    py::object first = field(self, ev->arg1_name), second = field(self, ev->arg2_name);
    if (!truthy(is_left(*ev, self))) std::swap(first, second);
    py::object op = field(self, ev->operator_name);
    Code code = code_of(op);

    // One operand's value, waited for with that operand's own time-out.
    auto wait_value = [&](py::handle operand) {
        return wait_in(*ev, [&]() { return resolve(operand, browser); },
                       node_timeout_of(*ev, self, operand));
    };

    if (is_polled(code)) {
        if (code == Code::GT || code == Code::NGT) set_field(self, ev->data2_name, wait_value(second));
        if (code == Code::LT || code == Code::RGT) set_field(self, ev->data1_name, wait_value(first));
        // A lazy operand's truth is not its value's (a scope pointer has
        // length 0): only a plain empty operand ends the check at once.
        if ((code == Code::GE || code == Code::LE) && !is_instance_of(first, "Lazy") &&
            !truthy(first))
            return py::bool_(false);

        auto poll = [&]() -> py::object {
            bool read_first = code != Code::NOT && code != Code::LT && code != Code::RGT;
            bool read_second = code != Code::GT && code != Code::NGT;
            if (read_first) set_field(self, ev->data1_name, resolve(first, browser));
            if (read_second) set_field(self, ev->data2_name, resolve(second, browser));
            py::object a = field(self, ev->data1_name), b = field(self, ev->data2_name);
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
        return wait_in(*ev, poll, node_timeout_of(*ev, self, py::none()));
    }

    if (code != Code::ROUND) set_field(self, ev->data1_name, wait_value(first));
    set_field(self, ev->data2_name, wait_value(second));
    py::object a = field(self, ev->data1_name), b = field(self, ev->data2_name);
    switch (code) {
        case Code::ITEM: return steal(PyObject_GetItem(a.ptr(), b.ptr()));
        case Code::ROUND:
            return builtin("round")(steal(PyNumber_Float(b.ptr())));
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
