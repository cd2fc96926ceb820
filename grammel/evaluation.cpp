// Evaluating an expression node against the browser object. Comparisons,
// containment, pattern and logical codes are waiting checks polled until they
// hold or the node's time-out passes, every operand read again at each poll
// (a combination's sides are checks looked at once per poll); arithmetic,
// subscript and rounding wait for each operand's value and compute once.
#include "evaluation.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interp.hpp"
#include "language_helpers.hpp"

namespace grammel {

namespace {

enum class Code { RE, AND, OR, NOT, EQ, NE, GT, LT, NGT, RGT, GE, LE,
                  ITEM, ROUND, ADD, SUB, MUL, DIV, FDIV, MOD, POW, UNKNOWN };

constexpr std::pair<std::string_view, Code> kCodes[] = {
    {"RE", Code::RE},     {"AND", Code::AND},     {"OR", Code::OR},   {"NOT", Code::NOT},
    {"EQ", Code::EQ},     {"NE", Code::NE},       {"GT", Code::GT},   {"LT", Code::LT},
    {"NGT", Code::NGT},   {"RGT", Code::RGT},     {"GE", Code::GE},   {"LE", Code::LE},
    {"ITEM", Code::ITEM}, {"ROUND", Code::ROUND}, {"ADD", Code::ADD}, {"SUB", Code::SUB},
    {"MUL", Code::MUL},   {"DIV", Code::DIV},     {"FDIV", Code::FDIV}, {"MOD", Code::MOD},
    {"POW", Code::POW},
};

Code code_of(py::handle op) {
    PyObject* p = op.ptr();
    if (!PyUnicode_Check(p)) return Code::UNKNOWN;
    if (PyUnicode_IS_COMPACT_ASCII(p)) {
        // The codes are ASCII: compared as bytes.
        std::string_view text(static_cast<const char*>(PyUnicode_DATA(p)),
                              static_cast<size_t>(PyUnicode_GET_LENGTH(p)));
        for (const auto& [name, code] : kCodes)
            if (name == text) return code;
        return Code::UNKNOWN;
    }
    for (const auto& [name, code] : kCodes)
        if (PyUnicode_CompareWithASCIIString(p, std::string(name).c_str()) == 0) return code;
    return Code::UNKNOWN;
}

bool is_polled(Code c) { return c <= Code::LE; }

double seconds(py::handle value) {
    double s = PyFloat_AsDouble(value.ptr());
    if (s == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return s;
}

using tessaly::contains;
using tessaly::steal;

bool is_collect(py::handle value) {
    py::object rule = kit().get(Hot::is_collect);
    if (!rule) rule = module_attr("is_collect");  // the error of a name not bound
    return tessaly::truth(steal(PyObject_CallOneArg(rule.ptr(), value.ptr())));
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
    for (auto item : values) out.append(lowered(str_of(item)));
    return out;
}

// Every element x of `items` gives a true `x >> other` (or `x << other`).
bool every_shift(py::handle items, py::handle other, bool right) {
    for (auto x : items) {
        py::object r = steal(right ? PyNumber_Rshift(x.ptr(), other.ptr())
                                   : PyNumber_Lshift(x.ptr(), other.ptr()));
        if (!tessaly::truth(r)) return false;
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
        return contains(names, lowered(str_of(item)));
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
// alive. Most checks have a few nodes: those are kept in place and found by
// a walk, long chains through an index.
class TimeoutMemo {
public:
    py::object find(PyObject* node) const {
        if (!index_.empty()) {
            auto found = index_.find(node);
            return found == index_.end() ? py::object() : at(found->second).second;
        }
        for (size_t i = 0; i < size_; ++i)
            if (at(i).first.ptr() == node) return at(i).second;
        return py::object();
    }
    void store(py::handle node, py::object value) {
        Entry entry(py::reinterpret_borrow<py::object>(node), std::move(value));
        if (size_ < kInPlace)
            in_place_[size_] = std::move(entry);
        else
            more_.push_back(std::move(entry));
        ++size_;
        if (size_ == kWalked)
            for (size_t i = 0; i < size_; ++i) index_[at(i).first.ptr()] = i;
        else if (size_ > kWalked)
            index_[node.ptr()] = size_ - 1;
    }

private:
    using Entry = std::pair<py::object, py::object>;
    static constexpr size_t kInPlace = 8;
    static constexpr size_t kWalked = 16;
    const Entry& at(size_t i) const { return i < kInPlace ? in_place_[i] : more_[i - kInPlace]; }

    std::array<Entry, kInPlace> in_place_;
    std::vector<Entry> more_;
    size_t size_ = 0;
    std::unordered_map<PyObject*, size_t> index_;
};

py::object required(Kit& kit, Hot name, const char* text) {
    py::object value = kit.get(name);
    return value ? value : module_attr(text);  // the error of a name not bound
}

// Held, not borrowed: the evaluation runs Python code that may replace the
// rule, and a freed rule's address could be taken by the next one.
py::object rule_of(py::handle cls, const py::str& name) {
    if (!cls || !PyType_Check(cls.ptr())) return py::object();
    return py::reinterpret_borrow<py::object>(
        tessaly::interp::type_lookup(reinterpret_cast<PyTypeObject*>(cls.ptr()), name.ptr()));
}

// What one evaluation reads once: the settings, the clock of the `time`
// module, the classes that tell timed operands and the rules of the base
// classes, and the time-out of every node it met (keyed by the node, which
// the entry keeps alive). Nested nodes, evaluated through their operands'
// calls, join the evaluation open on their thread.
struct Evaluation {
    Kit& kit = grammel::kit();
    py::object wait_timeout_value;  // read when first needed
    py::object wait_frequency;      // read at the first pause
    py::object time = required(kit, Hot::time, "time");
    py::object monotonic = steal(PyObject_GetAttr(time.ptr(), kit.monotonic.ptr()));
    py::object expression = required(kit, Hot::Expression, "Expression");
    py::object base_dsl = kit.get(Hot::BaseDsl);
    py::object lazy = kit.get(Hot::Lazy);
    // The base classes' own answers, told apart by identity.
    py::object node_timeout_rule = rule_of(expression, kit.timeout);
    py::object node_is_left_rule = rule_of(expression, kit.is_left);
    py::object node_truth_rule = rule_of(expression, kit.bool_);
    py::object lazy_length_rule = rule_of(lazy, kit.len);
    py::str call_name = py::str("__call__");
    py::object node_call_rule = rule_of(expression, call_name);
    TimeoutMemo timeouts;

    const py::object& wait_timeout() {
        if (!wait_timeout_value) wait_timeout_value = setting(kit.wait_timeout);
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

// What the object's class answers for `name` (borrowed, compared only).
PyObject* own_rule(py::handle obj, const py::str& name) {
    return tessaly::interp::type_lookup(Py_TYPE(obj.ptr()), name.ptr());
}

// bool(value). A node's truth by the base rule is True and a lazy value's
// comes from its length, 1 by the base rule; those are known without a call.
bool truth(const Evaluation& ev, py::handle value) {
    PyObject* p = value.ptr();
    if (p == Py_True) return true;
    if (p == Py_False || p == Py_None) return false;
    if (!PyLong_CheckExact(p) && !PyUnicode_CheckExact(p)) {
        PyObject* own_truth = own_rule(value, ev.kit.bool_);
        if (own_truth && own_truth == ev.node_truth_rule.ptr()) return true;
        if (!own_truth && ev.lazy_length_rule &&
            own_rule(value, ev.kit.len) == ev.lazy_length_rule.ptr())
            return true;
    }
    return tessaly::truth(value);
}

bool is_instance(const Evaluation& ev, py::handle obj, py::handle cls) {
    if (!cls) return false;
    return ev.kit.is_instance(obj, cls);
}

bool is_timed(const Evaluation& ev, py::handle value) {
    return is_instance(ev, value, ev.expression) || is_instance(ev, value, ev.base_dsl);
}

// The object's own time-out method is the node rule (not one of a subclass
// or of the instance).
bool follows_node_rule(const Evaluation& ev, py::handle obj) {
    if (!ev.node_timeout_rule || own_rule(obj, ev.kit.timeout) != ev.node_timeout_rule.ptr())
        return false;
    return !tessaly::has_own_entry(obj, ev.kit.timeout);
}

py::object own_timeout(Evaluation& ev, py::handle node);

// value.timeout(), by the node rule (once per evaluation) where it applies.
py::object timeout_of(Evaluation& ev, py::handle value) {
    if (follows_node_rule(ev, value)) return own_timeout(ev, value);
    return steal(PyObject_CallMethodNoArgs(value.ptr(), ev.kit.timeout.ptr()));
}

// `candidate` when it is larger than `best` (so the first of equal ones
// stays, as max() picks).
void keep_larger(py::object& best, py::object candidate) {
    if (tessaly::compare(candidate, best, Py_GT)) best = std::move(candidate);
}

// A node's own time-out: the longest of its timed operands' time-outs, else
// CONFIG.WAIT_TIMEOUT. Every node is computed once per evaluation, its
// operands before it.
py::object own_timeout(Evaluation& ev, py::handle node) {
    if (py::object known = ev.timeouts.find(node.ptr())) return known;
    tessaly::RecursionGuard guard(" in a time-out");
    py::object longest = py::int_(0);
    py::object arg1 = field(node, ev.kit.arg1), arg2 = field(node, ev.kit.arg2);
    if (is_timed(ev, arg1)) keep_larger(longest, timeout_of(ev, arg1));
    if (is_timed(ev, arg2)) keep_larger(longest, timeout_of(ev, arg2));
    py::object result = tessaly::truth(longest) ? longest : ev.wait_timeout();
    ev.timeouts.store(node, result);
    return result;
}

py::object timeout_with(Evaluation& ev, py::handle node, py::handle arg) {
    if (truth(ev, arg)) {
        if (is_timed(ev, arg)) return timeout_of(ev, arg);
        return ev.wait_timeout();
    }
    return own_timeout(ev, node);
}

// self.timeout(arg) as the node answers it.
py::object node_timeout_of(Evaluation& ev, py::handle node, py::handle arg) {
    if (follows_node_rule(ev, node)) return timeout_with(ev, node, arg);
    if (arg.is_none()) return steal(PyObject_CallMethodNoArgs(node.ptr(), ev.kit.timeout.ptr()));
    return steal(PyObject_CallMethodOneArg(node.ptr(), ev.kit.timeout.ptr(), arg.ptr()));
}

// self.is_left: the stored flag, unless a subclass answers otherwise.
py::object is_left(Evaluation& ev, py::handle self) {
    if (ev.node_is_left_rule && own_rule(self, ev.kit.is_left) == ev.node_is_left_rule.ptr())
        return field(self, ev.kit.left);
    return field(self, ev.kit.is_left);
}

// Set while a combination (`&`, `|`) resolves a side that is a check: the
// check then looks at the page once, so the combination is one waiting
// check whose polls look at every side once. The check's evaluation (or its
// first wait) takes the flag, so nothing it resolves inherits it.
thread_local bool look_once_pending = false;

bool take_look_once() { return std::exchange(look_once_pending, false); }

// Offers the flag to the side about to be resolved; a side that never took
// it (it failed first) leaves nothing behind.
class LookOnce {
public:
    explicit LookOnce(bool offer) { look_once_pending = offer; }
    ~LookOnce() { look_once_pending = false; }
    LookOnce(const LookOnce&) = delete;
    LookOnce& operator=(const LookOnce&) = delete;
};

template <typename Call>
py::object wait_in(Evaluation& ev, Call&& call, py::handle timeout) {
    if (take_look_once()) return call();
    py::object result = ev.kit.empty;
    double wait = tessaly::truth(timeout) ? seconds(timeout) : seconds(ev.wait_timeout());
    // One reading of the clock gives both the deadline and the first check.
    tessaly::Poll poll(ev.monotonic, py::float_(wait));
    bool first = true;
    while (first ? wait > 0 : !poll.expired()) {
        first = false;
        result = call();
        if (PyBool_Check(result.ptr())) {
            if (result.ptr() == Py_True) return result;
        } else if (!result.is_none()) {
            if (!tessaly::compare(result, ev.kit.empty, Py_EQ)) return result;
        }
        if (!ev.wait_frequency) ev.wait_frequency = setting(ev.kit.wait_frequency);
        // The pause releases the GIL, so other workers run while this polls;
        // a stopped worker waits no longer.
        double pause = seconds(ev.wait_frequency);
        if (!poll.pause(pause < 0 ? 0.0 : pause)) break;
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
    if (PyUnicode_Check(arg1.ptr())) return steal(PyUnicode_Concat(arg1.ptr(), str_of(arg2).ptr()));
    if (PyUnicode_Check(arg2.ptr())) return steal(PyUnicode_Concat(str_of(arg1).ptr(), arg2.ptr()));
    return steal(PyNumber_Add(arg1.ptr(), arg2.ptr()));
}

// One reading of a check: its operands' values `a` and `b` compared.
py::object compare_once(Evaluation& ev, Code code, py::handle self, py::object a, py::object b) {
    switch (code) {
        case Code::RE:
            return py::bool_(!module_attr("re").attr("match")(b, a).is_none());
        case Code::AND: return py::bool_(truth(ev, b) && truth(ev, a));
        case Code::OR: return py::bool_(truth(ev, a) || truth(ev, b));
        case Code::NOT: return py::bool_(!truth(ev, b));
        case Code::EQ: return tessaly::rich_compare(a, b, Py_EQ);
        case Code::NE: return tessaly::rich_compare(a, b, Py_NE);
        case Code::GT:
            if (is_container(b)) return py::bool_(contains(b, a));
            return tessaly::rich_compare(a, b, Py_GT);
        case Code::LT:
            if (is_container(a)) return py::bool_(contains(a, b));
            return tessaly::rich_compare(a, b, Py_LT);
        case Code::NGT: return py::bool_(contained_ignoring_case(self, b, a, "_data2", true));
        case Code::RGT: return py::bool_(contained_ignoring_case(self, a, b, "_data1", false));
        case Code::GE:
            if (is_container(b))
                return tessaly::rich_compare(a, edge_slice(b, a, true), Py_EQ);
            return tessaly::rich_compare(a, b, Py_GE);
        case Code::LE:
            if (is_container(b))
                return tessaly::rich_compare(a, edge_slice(b, a, false), Py_EQ);
            return tessaly::rich_compare(a, b, Py_LE);
        default: return py::bool_(false);
    }
}

// A computation's result from its operands' values.
py::object compute(Code code, py::handle op, py::handle a, py::handle b) {
    switch (code) {
        case Code::ITEM: return steal(PyObject_GetItem(a.ptr(), b.ptr()));
        case Code::ROUND:
            return tessaly::builtin("round")(steal(PyNumber_Float(b.ptr())));
        case Code::ADD: return op_add(a, b);
        case Code::SUB: return steal(PyNumber_Subtract(a.ptr(), b.ptr()));
        case Code::MUL: return steal(PyNumber_Multiply(a.ptr(), b.ptr()));
        case Code::DIV: return steal(PyNumber_TrueDivide(a.ptr(), b.ptr()));
        case Code::FDIV: return steal(PyNumber_FloorDivide(a.ptr(), b.ptr()));
        case Code::MOD: return steal(PyNumber_Remainder(a.ptr(), b.ptr()));
        case Code::POW: return steal(PyNumber_Power(a.ptr(), b.ptr(), Py_None));
        default:
            raise_error("Failed", concat({py::str("Неизвестный оператор "), str_of(op)}));
    }
}

namespace {

// A side of a combination that is itself a waiting check: a node of a
// polled code (collection nodes included). A collection node's negation
// reads its values before it waits, so it keeps its own wait.
bool is_side_check(const Evaluation& ev, py::handle operand) {
    if (!is_instance(ev, operand, ev.expression)) return false;
    Code code = code_of(field(operand, ev.kit.operator_));
    if (code == Code::NOT && own_rule(operand, ev.call_name) != ev.node_call_rule.ptr())
        return false;
    return is_polled(code);
}

// A side that holds a negation takes a whole wait at each look (a `~`
// holds only once its check has failed for one whole wait).
bool holds_negation(const Evaluation& ev, py::handle operand) {
    if (!is_instance(ev, operand, ev.expression)) return false;
    Code code = code_of(field(operand, ev.kit.operator_));
    if (code == Code::NOT) return true;
    if (code != Code::AND && code != Code::OR) return false;
    tessaly::RecursionGuard guard(" in a combination");
    return holds_negation(ev, field(operand, ev.kit.arg1)) ||
           holds_negation(ev, field(operand, ev.kit.arg2));
}

}  // namespace

py::object evaluate(py::handle self_h, py::handle browser_h) {
    EvaluationScope ev;
    py::object self = py::reinterpret_borrow<py::object>(self_h);
    py::object browser = py::reinterpret_borrow<py::object>(browser_h);
    py::object first = field(self, ev->kit.arg1), second = field(self, ev->kit.arg2);
    if (!truth(*ev, is_left(*ev, self))) std::swap(first, second);
    py::object op = field(self, ev->kit.operator_);
    Code code = code_of(op);

    // One operand's value, waited for with that operand's own time-out.
    auto wait_value = [&](py::handle operand) {
        return wait_in(*ev, [&]() { return resolve(operand, browser); },
                       node_timeout_of(*ev, self, operand));
    };

    if (is_polled(code)) {
        bool look_once = take_look_once();
        // A lazy operand's truth is not its value's (a scope reference (NP) has
        // length 0): only a plain empty operand ends the check at once.
        if ((code == Code::GE || code == Code::LE) && !is_instance(*ev, first, ev->lazy) &&
            !tessaly::truth(first))
            return py::bool_(false);

        bool combines = code == Code::AND || code == Code::OR;
        // Every poll reads every operand again, the container side of a
        // containment too, so the check follows the page while it waits.
        auto read = [&](py::handle operand, const py::str& name) {
            py::object value;
            {
                LookOnce look(combines && is_side_check(*ev, operand));
                value = resolve(operand, browser);
            }
            set_field(self, name, value);
            return value;
        };
        // The other side of a negation is looked at when the negation's
        // wait is over, so the two are seen at one look.
        bool second_first = combines && holds_negation(*ev, second) && !holds_negation(*ev, first);
        auto poll = [&]() -> py::object {
            py::object a, b;
            if (second_first) b = read(second, ev->kit.data2);
            a = code == Code::NOT ? field(self, ev->kit.data1) : read(first, ev->kit.data1);
            if (!second_first) b = read(second, ev->kit.data2);
            // A container read from the page that is not there yet (None) is
            // waited for, as any other value not yet available.
            if (((code == Code::GT || code == Code::NGT) && b.is_none() && !second.is_none()) ||
                ((code == Code::LT || code == Code::RGT) && a.is_none() && !first.is_none()))
                return py::bool_(false);
            return compare_once(*ev, code, self, a, b);
        };
        if (look_once) return poll();
        return wait_in(*ev, poll, node_timeout_of(*ev, self, py::none()));
    }

    if (code != Code::ROUND) set_field(self, ev->kit.data1, wait_value(first));
    set_field(self, ev->kit.data2, wait_value(second));
    py::object a = field(self, ev->kit.data1), b = field(self, ev->kit.data2);
    return compute(code, op, a, b);
}

}  // namespace grammel
