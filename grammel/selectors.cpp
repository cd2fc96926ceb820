// tokenizer, weigh_selector, map_selector and scop_selector.
#include "selectors.hpp"

#include "parts.hpp"
#include "support.hpp"

namespace grammel {

namespace {

bool is_collection(py::handle obj) {
    return module_attr("is_collect")(obj).cast<bool>();
}

bool is_pointer(py::handle obj) {
    return is_instance_of(obj, "FP") || is_instance_of(obj, "SP");
}

// The weight as computed: each single selector 1 + weigh, each pointer its
// length + weigh, collections summed; no scaling here.
py::object raw_weight(py::handle selector, py::handle weigh) {
    tessaly::RecursionGuard guard(" in weigh_selector");
    if (is_collection(selector)) {
        py::object total = py::int_(0);
        for (py::handle item : selector) total = total + raw_weight(item, weigh);
        return total;
    }
    if (is_pointer(selector)) return py::int_(py::len(selector)) + py::reinterpret_borrow<py::object>(weigh);
    return py::int_(1) + py::reinterpret_borrow<py::object>(weigh);
}

}  // namespace

py::str tokenize(py::handle token, bool is_null) {
    py::object text = py::str(token).attr("lower")();
    for (const char* ch : {" ", "'", "\""}) text = text.attr("replace")(ch, "");
    if (!is_null && py::len(text) == 0)
        tessaly::raise_builtin(PyExc_ValueError, py::str("Недопустимое значение идентификатора!"));
    return text;
}

py::object selector_weight(py::handle selector, py::handle weigh, py::handle timeout) {
    py::object weight = raw_weight(selector, weigh);
    if (PyObject_IsTrue(timeout.ptr()))
        weight = weight * (py::reinterpret_borrow<py::object>(timeout) / py::int_(2));
    else if (PyErr_Occurred())
        throw py::error_already_set();
    // Lengths must be whole and not negative: round up, never below 0.
    py::object whole = py::module_::import("math").attr("ceil")(weight);
    if (whole < py::int_(0)) return py::int_(0);
    return whole;
}

py::object scope_reference(py::handle selector) {
    py::object text = py::reinterpret_borrow<py::object>(selector);
    if (!text.attr("find")("scope::").equal(py::int_(0))) return text;
    py::object rest = text[py::slice(7, PY_SSIZE_T_MAX, 1)];
    py::object scope_name = py::str("");
    py::object var = rest;
    if (py::bool_(rest.attr("__contains__")("/"))) {
        py::list pieces = rest.attr("split")("/");
        scope_name = pieces[0];
        var = py::str("/").attr("join")(pieces[py::slice(1, PY_SSIZE_T_MAX, 1)]);
    }
    py::object scope = module_attr("SCOPE")(scope_name);
    if (PySequence_Contains(scope.ptr(), var.ptr()) == 1) return scope[var];
    if (PyErr_Occurred()) throw py::error_already_set();
    tessaly::raise_builtin(PyExc_ValueError, text);
}

void bind_tokenizer(ModuleInit& init) {
    init.def_fn("tokenizer",
                [](py::object token, py::object is_null) {
                    int flag = PyObject_IsTrue(is_null.ptr());
                    if (flag < 0) throw py::error_already_set();
                    return tokenize(token, flag == 1);
                },
                py::arg("token"), py::arg("is_null") = false);
}

void bind_selector_helpers(ModuleInit& init) {
    init.def_fn("weigh_selector",
                [](py::object selector, py::object weigh, py::object timeout) {
                    return selector_weight(selector, weigh, timeout);
                },
                py::arg("selector"), py::arg("weigh") = 0, py::arg("timeout") = 0);
    init.def_fn("map_selector",
                [](py::object selector, py::object call) -> py::object {
                    int truth = PyObject_IsTrue(selector.ptr());
                    if (truth < 0) throw py::error_already_set();
                    if (!truth) return py::list();
                    if (is_collection(selector)) {
                        py::list out;
                        for (py::handle item : selector) out.append(call(item));
                        return out;
                    }
                    return call(selector);
                },
                py::arg("selector"), py::arg("call"));
}

void bind_scop_selector(ModuleInit& init) {
    init.def_fn("scop_selector", [](py::object selector) { return scope_reference(selector); },
                py::arg("selector"));
}

}  // namespace grammel
