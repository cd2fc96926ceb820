// LOOP, WHILE and IF: control statements that hand the run engine a plan
// (what to run, how often or under which condition) instead of running it.
#include "language_helpers.hpp"

namespace grammel {

namespace {

// A text body names a registered script: it becomes the anonymous script
// that holds that one token.
py::object as_body(py::handle act) {
    // SCRIPT is looked up when a statement is built or run, so it need not be bound yet when
    // bind_flow runs. A body that is no text passes through as the same object.
    if (PyUnicode_Check(act.ptr())) return module_attr("SCRIPT")(act);
    return py::reinterpret_borrow<py::object>(act);
}

bool is_lazy(py::handle value) { return is_instance_of(value, "Lazy"); }

// Python's bool is a subclass of int, so True counts as 1 and False as 0 here; a float is not
// whole.
bool is_whole(py::handle value) { return PyLong_Check(value.ptr()); }

// The weight of a body; a body without a weight of its own (a plain
// function, a class) counts as one action.
py::object body_weight(py::handle body) {
    // PyObject_Size gives -1 with an exception set when it fails. TypeError is what an object
    // without a length raises; other exceptions pass out.
    Py_ssize_t n = PyObject_Size(body.ptr());
    if (n < 0) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        // The pending exception must go before further Python calls are made, as the weight of 1
        // is now the answer.
        PyErr_Clear();
        n = 1;
    }
    return py::int_(n);
}

// Unlike body_weight this has no fallback: callers test is_lazy first, and Lazy defines `__len__`.
py::object weight_of(py::handle value) { return py::int_(py::len(value)); }

py::object loop_weight(py::handle self) {
    // The product is a Python integer, so it cannot overflow; clamp_weight cuts it to size in
    // `__len__`. A body of weight 3 with count 4 gives 12, with count -2 gives -6, which is
    // clamped to 0. A count neither lazy nor whole leaves 3.
    py::object weight = body_weight(self.attr("_act"));
    py::object count = self.attr("_count");
    if (is_lazy(count)) weight = weight * weight_of(count);
    else if (is_whole(count)) weight = weight * count;  // below 0 runs nothing: weight 0
    return weight;
}

py::object while_weight(py::handle self) {
    // Starts at 2 and is multiplied: a lazy body of weight 3 with limit 5 gives 2 * 3 * 5 = 30,
    // with limit 0 just 6.
    py::object weight = py::int_(2);
    py::object act = self.attr("_act");
    if (is_lazy(act)) {
        py::object w = weight_of(act);
        // A body weighing 0 is skipped, since multiplying by it would wipe out the whole weight.
        if (w > py::int_(0)) weight = weight * w;
    }
    py::object limit = self.attr("_iteration");
    if (is_lazy(limit)) {
        weight = weight * weight_of(limit);
    } else if (is_whole(limit) && tessaly::truth(limit)) {
        // A negative limit bounds nothing more than no limit does.
        if (limit > py::int_(0)) weight = weight * limit;
    }
    return weight;
}

py::object if_weight(py::handle self) {
    // One for the statement itself, plus the condition and the heavier branch, as only one branch
    // is run: a condition of 2 with branches of 3 and 5 gives 1 + 2 + 5 = 8. A branch still held
    // as text is not lazy and adds nothing.
    py::object weight = py::int_(1);
    py::object exp = self.attr("_exp");
    if (is_lazy(exp)) weight = weight + weight_of(exp);
    py::object then_branch = self.attr("_data1"), else_branch = self.attr("_data2");
    bool then_lazy = is_lazy(then_branch);
    if (then_lazy && is_lazy(else_branch)) {
        py::object a = weight_of(then_branch), b = weight_of(else_branch);
        weight = weight + (a > b ? a : b);
    } else if (then_lazy) {
        weight = weight + weight_of(then_branch);
    }
    return weight;
}

void init_loop(py::object self, py::object count, py::object act) {
    // The text becomes a script at construction, so the weight and printable form already see the
    // script before the first run.
    self.attr("_act") = as_body(act);
    self.attr("_count") = count;
}

auto loop_call(py::object self, py::object browser) {
    // The resolved count replaces the given one, so debug_data, `__repr__` and `__len__`
    // afterwards report the value handed to the engine.
    self.attr("_count") = resolve(self.attr("_count"), browser);
    return py::make_tuple(self.attr("_count"), self.attr("_act"));
}

auto loop_repr(py::object self) {
    return call_form("LOOP", self, {"_count", "_act"});
}

void bind_loop(tessaly::ModuleInit& init, py::handle web) {
    ClassBuilder b(init.module, "LOOP");
    b.base(web);
    b.init(&init_loop, py::arg("self"), py::arg("count"), py::arg("act"));
    b.method("__call__", &loop_call, py::arg("self"), py::arg("browser"));
    add_debug_data(b, {{"Количество повторов", "_count"}, {"Действие", "_act"}});
    b.method("__len__", [](py::object self) { return clamp_weight(loop_weight(self)); },
             py::arg("self"));
    b.method("__str__", [](py::object self) { return str_of(self.attr("_act")); }, py::arg("self"));
    b.method("__repr__", &loop_repr, py::arg("self"));
    init.bind("LOOP", b.build());
}

void init_while(py::object self, py::object expression, py::object act, py::object iteration) {
    self.attr("_act") = as_body(act);
    self.attr("_exp") = expression;
    self.attr("_iteration") = iteration;
}

auto while_call(py::object self, py::object browser) {
    // Only the limit is resolved. The condition is handed over as it stands, because resolving it
    // here would freeze it at one value for all passes.
    self.attr("_iteration") = resolve(self.attr("_iteration"), browser);
    return py::make_tuple(self.attr("_exp"), self.attr("_act"), self.attr("_iteration"));
}

auto while_repr(py::object self) {
    return call_form("WHILE", self, {"_exp", "_act", "_iteration"});
}

void bind_while(tessaly::ModuleInit& init, py::handle web) {
    ClassBuilder b(init.module, "WHILE");
    b.base(web);
    b.init(
        &init_while,
        py::arg("self"), py::arg("expression"), py::arg("act"), py::arg("iteration") = 0);
    b.method("__call__", &while_call, py::arg("self"), py::arg("browser"));
    add_debug_data(b, {{"Выражение", "_exp"}, {"Действие", "_act"}, {"max итераций", "_iteration"}});
    b.method("__len__", [](py::object self) { return clamp_weight(while_weight(self)); },
             py::arg("self"));
    b.method("__str__", [](py::object self) { return str_of(self.attr("_act")); }, py::arg("self"));
    b.method("__repr__", &while_repr, py::arg("self"));
    init.bind("WHILE", b.build());
}

void init_if(py::object self, py::object expression, py::object act1, py::object act2) {
    self.attr("_exp") = expression;
    self.attr("_data1") = act1;
    self.attr("_data2") = act2;
}

auto if_call(py::object self, py::object browser) {
    // Unlike LOOP and WHILE, IF keeps text branches until it is called. The script is stored back,
    // so a second call finds no text to convert; a missing second branch stays None.
    for (const char* field : {"_data1", "_data2"}) {
        py::object branch = self.attr(field);
        if (PyUnicode_Check(branch.ptr())) self.attr(field) = as_body(branch);
    }
    return py::make_tuple(self.attr("_exp"), self.attr("_data1"), self.attr("_data2"));
}

auto if_repr(py::object self) {
    // A plain truth test would raise for an Expression node, whose `__bool__` refuses; hence
    // present().
    if (present(self.attr("_data2"))) return call_form("IF", self, {"_exp", "_data1", "_data2"});
    return call_form("IF", self, {"_exp", "_data1"});
}

void bind_if(tessaly::ModuleInit& init, py::handle web) {
    ClassBuilder b(init.module, "IF");
    b.base(web);
    b.init(
        &init_if,
        py::arg("self"), py::arg("expression"), py::arg("act1"), py::arg("act2") = py::none());
    b.method("__call__", &if_call, py::arg("self"), py::arg("browser"));
    add_debug_data(b, {{"Выражение", "_exp"}, {"Действие 1", "_data1"}, {"Действие 2", "_data2"}});
    b.method("__len__", [](py::object self) { return clamp_weight(if_weight(self)); },
             py::arg("self"));
    b.method("__str__", [](py::object self) { return str_of(self.attr("_exp")); }, py::arg("self"));
    b.method("__repr__", &if_repr, py::arg("self"));
    init.bind("IF", b.build());
}

}  // namespace

void bind_flow(tessaly::ModuleInit& init) {
    // The base class is fetched here, so WebDSL must be bound before this runs.
    py::object web = module_attr("WebDSL");
    bind_loop(init, web);
    bind_while(init, web);
    bind_if(init, web);
}

}  // namespace grammel
