// Expression: one node of the trees that operators on lazy values build.
// Here: the operator table, construction, and what a node answers without
// being evaluated (time-out, weight, hash, copies, printable form, position,
// debug pairs). The evaluation itself is in evaluation.cpp.
#include "evaluation.hpp"
#include "language_helpers.hpp"

namespace grammel {

namespace {

constexpr const char* kOperators[][2] = {
    {"NOT", "~"},   {"EQ", "=="},  {"NE", "!="},   {"GT", ">"},   {"LT", "<"},    {"GE", ">="},
    {"LE", "<="},   {"ADD", "+"},  {"SUB", "-"},   {"MUL", "*"},  {"DIV", "/"},   {"FDIV", "//"},
    {"MOD", "%"},   {"POW", "**"}, {"RE", "@"},    {"AND", "&"},  {"OR", "|"},    {"ITEM", "[]"},
    {"ROUND", ""},  {"RGT", "<<"}, {"NGT", ">>"},
};

constexpr const char* kNoTruth =
    "У выражения нет истинности до его вычисления: вместо and, or, not используйте &, |, ~";

bool has_code(py::handle table, py::handle code) {
    int r = PySequence_Contains(table.ptr(), code.ptr());
    if (r < 0) {
        // An unhashable code is simply no key of the table.
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            return false;
        }
        throw py::error_already_set();
    }
    return r != 0;
}

// The symbol of a code in the base class's table, else the code itself.
py::object symbol_of(py::handle code) {
    py::object table = module_attr("Expression").attr("operators");
    if (has_code(table, code)) return table[code];
    return py::reinterpret_borrow<py::object>(code);
}

bool code_is(py::handle code, const char* name) {
    return PyUnicode_Check(code.ptr()) && tessaly::compare(py::str(code), py::str(name), Py_EQ);
}

// The rule shared by lineno and filename: the first operand when it is
// true, else the second; its attribute when it is true and has one. The
// attribute is read once: a node answers by this same rule, so reading it
// twice per level would grow exponentially with the depth of the tree.
py::object position(py::handle self, const char* attr) {
    py::object taken = self.attr("_arg1");
    if (!present(taken)) taken = self.attr("_arg2");
    if (!present(taken)) return py::str("");
    return tessaly::attr_or(taken, attr, py::str(""));
}

py::list debug_pairs(py::handle self) {
    py::object code = self.attr("_operator");
    py::object arg1 = self.attr("_arg1"), arg2 = self.attr("_arg2");
    py::object data1 = self.attr("_data1"), data2 = self.attr("_data2");
    py::str a = printable(arg1), b = printable(arg2);
    py::str d1 = printable(data1), d2 = printable(data2);
    py::str args, evaluated;
    if (code_is(code, "NOT")) {
        args = concat({py::str("~"), a});
        evaluated = concat({py::str("~"), d2});
    } else if (code_is(code, "ROUND")) {
        args = concat({py::str("round("), a, py::str(")")});
        evaluated = concat({py::str("round("), d2, py::str(")")});
    } else if (code_is(code, "ITEM")) {
        args = concat({a, py::str("["), b, py::str("]")});
        evaluated = concat({d1, py::str("["), d2, py::str("]")});
    } else {
        py::str s = str_of(symbol_of(code));
        args = concat({a, py::str(" "), s, py::str(" "), b});
        evaluated = concat({d1, py::str(" "), s, py::str(" "), d2});
    }
    py::list pairs;
    pairs.append(pair("Аргументы", args));
    pairs.append(pair("Эвалюация", evaluated));
    if (data1.is_none() && is_instance_of(arg1, "BaseDsl"))
        for (auto p : arg1.attr("debug_data")()) pairs.append(p);
    if (data2.is_none() && is_instance_of(arg2, "BaseDsl"))
        for (auto p : arg2.attr("debug_data")()) pairs.append(p);
    return pairs;
}

py::str node_repr(py::handle self) {
    py::object code = self.attr("_operator");
    py::str a = printable(self.attr("_arg1")), b = printable(self.attr("_arg2"));
    if (code_is(code, "NOT")) return concat({py::str("~ "), a});
    if (code_is(code, "ITEM")) return concat({a, py::str("["), b, py::str("]")});
    if (code_is(code, "ROUND")) return concat({py::str("round("), a, py::str(")")});
    py::str s = str_of(symbol_of(code));
    if (tessaly::truth(self.attr("_left"))) return concat({a, py::str(" "), s, py::str(" "), b});
    return concat({b, py::str(" "), s, py::str(" "), a});
}

Py_ssize_t node_weight(py::handle self) {
    py::object total = py::int_(0);
    for (const char* field : {"_arg1", "_arg2"}) {
        py::object arg = self.attr(field);
        if (is_instance_of(arg, "Lazy")) total = total + py::int_(py::len(arg));
    }
    return clamp_weight(total);
}

}  // namespace

static auto expression_op_wait(py::object call, py::object timeout) {
    return op_wait([&call]() { return call(); }, timeout);
}

static auto expression_new(py::object cls, py::object op, py::object arg1, py::object arg2, py::object left) {
    if (!has_code(cls.attr("operators"), op))
        tessaly::raise_builtin(PyExc_ValueError,
                               concat({py::str("Неизвестный оператор "), str_of(op)}));
    return py::handle(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).attr("__new__")(cls);
}

static void init_expression(py::object self, py::object op, py::object arg1, py::object arg2, py::object left) {
    self.attr("_arg1") = arg1;
    self.attr("_arg2") = arg2;
    self.attr("_data1") = py::none();
    self.attr("_data2") = py::none();
    self.attr("_left") = left;
    self.attr("_operator") = op;
}

static auto expression_hash(py::object self) {
    py::tuple key = py::make_tuple(py::repr(self), self.attr("lineno"), py::len(self));
    return py::hash(key);
}

static auto expression_copy(py::object self, py::args, py::kwargs) {
    py::object copy = module_attr("copy").attr("copy");
    return self.attr("__class__")(self.attr("_operator"), copy(self.attr("_arg1")),
                                  copy(self.attr("_arg2")), self.attr("_left"));
}

static py::object expression_get_data(py::object self) {
    return tessaly::attr_or(self, "_data", py::none());
}

// Expression.__call__(self, browser): every evaluation from outside comes in
// here, so it takes its arguments without the general binding's conversion.
static PyObject* expression_call(PyObject* held, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
    PyObject* given[2];
    if (!tessaly::unpack_arguments("__call__", {"self", "browser"}, args, nargs, kwnames, given))
        return nullptr;
    return tessaly::answer([&] {
        Entered in(held_globals(held));
        return evaluate(given[0], given[1]);
    });
}

static PyMethodDef kExpressionCall = {
    "__call__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&expression_call)),
    METH_FASTCALL | METH_KEYWORDS, nullptr};

void bind_expression(tessaly::ModuleInit& init) {
    ClassBuilder b(init.module, "Expression");
    b.base(module_attr("Lazy"));
    py::dict table;
    for (const auto& entry : kOperators) table[py::str(entry[0])] = py::str(entry[1]);
    b.value("operators", table);
    b.staticmethod(
        "op_wait",
        &expression_op_wait,
        py::arg("call"), py::arg("timeout") = py::none());
    b.staticmethod("op_add", [](py::object arg1, py::object arg2) { return op_add(arg1, arg2); },
                   py::arg("arg1"), py::arg("arg2"));
    b.staticmethod(
        "__new__",
        &expression_new,
        py::arg("cls"), py::arg("operator"), py::arg("arg1"), py::arg("arg2"),
        py::arg("left") = true);
    b.init(
        &init_expression,
        py::arg("self"), py::arg("operator"), py::arg("arg1"), py::arg("arg2"),
        py::arg("left") = true);
    b.method("debug_data", [](py::object self) { return debug_pairs(self); }, py::arg("self"));
    b.method("timeout", [](py::object self, py::object arg) { return node_timeout(self, arg); },
             py::arg("self"), py::arg("arg") = py::none());
    b.property("is_left", [](py::object self) { return self.attr("_left"); });
    b.property("lineno", [](py::object self) { return position(self, "lineno"); });
    b.property("filename", [](py::object self) { return position(self, "filename"); });
    b.fast_method(&kExpressionCall);
    b.method("__len__", [](py::object self) { return node_weight(self); }, py::arg("self"));
    b.method("__hash__", &expression_hash, py::arg("self"));
    b.method("__copy__", &expression_copy, py::arg("self"));
    b.alias("__deepcopy__", "__copy__");
    // `and`, `or`, `not` and `if` would take a check's truth, which says
    // nothing of the page: the operators that build nodes are the way.
    b.method("__nonzero__", [](py::object self) -> bool {
        tessaly::raise_builtin(PyExc_TypeError, py::str(kNoTruth));
    }, py::arg("self"));
    b.alias("__bool__", "__nonzero__");
    b.method("__repr__", [](py::object self) { return node_repr(self); }, py::arg("self"));
    // A node keeps no value of its own; the engine falls back to get_data()
    // when an evaluation gives None, and then gets None rather than an error.
    b.method("get_data", &expression_get_data, py::arg("self"));
    init.bind("Expression", b.build());
}

}  // namespace grammel
