// Small helpers of the module: raising with several arguments, matching like
// an except clause, and addresses without their user part.
#include "browsers.hpp"

namespace browsers {

namespace {

[[noreturn]] void raise_instance(py::object inst) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(inst.ptr())), inst.ptr());
    throw py::error_already_set();
}

py::object make_instance(py::handle cls, py::tuple args) {
    PyObject* inst = PyObject_Call(cls.ptr(), args.ptr(), nullptr);
    if (!inst) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(inst);
}

// A scheme as addresses have it: a letter, then letters, digits, "+", "-", ".".
bool is_scheme(py::handle text) {
    py::str s = py::reinterpret_borrow<py::str>(text);
    if (!py::bool_(s) || !py::bool_(s.attr("isascii")())) return false;
    py::str first = s[py::int_(0)];
    if (!py::bool_(first.attr("isalpha")())) return false;
    for (py::handle ch : s) {
        py::str c = py::reinterpret_borrow<py::str>(ch);
        if (!py::bool_(c.attr("isalnum")()) && !c.equal(py::str("+")) &&
            !c.equal(py::str("-")) && !c.equal(py::str(".")))
            return false;
    }
    return true;
}

}  // namespace

void raise_args(py::handle cls, py::tuple args) { raise_instance(make_instance(cls, args)); }

void raise_args_from(py::handle cls, py::tuple args, py::error_already_set& handled) {
    py::object inst = make_instance(cls, args);
    py::object cause = py::reinterpret_borrow<py::object>(handled.value());
    if (cause && !cause.is_none()) PyException_SetContext(inst.ptr(), cause.release().ptr());
    raise_instance(inst);
}

bool matches(py::error_already_set& e, py::handle classes) {
    if (PyTuple_Check(classes.ptr()) && PyTuple_GET_SIZE(classes.ptr()) == 0) return false;
    return PyErr_GivenExceptionMatches(e.type().ptr(), classes.ptr()) != 0;
}

py::object strip_user_info(py::handle address) {
    if (!PyUnicode_Check(address.ptr())) return py::reinterpret_borrow<py::object>(address);
    py::str text = py::reinterpret_borrow<py::str>(address);
    Py_ssize_t mark = text.attr("find")("://").cast<Py_ssize_t>();
    if (mark <= 0 || !is_scheme(text[py::slice(0, mark, 1)])) return text;
    Py_ssize_t start = mark + 3;
    py::str rest = text[py::slice(start, PY_SSIZE_T_MAX, 1)];
    Py_ssize_t end = py::len(rest);
    for (const char* stop : {"/", "?", "#"}) {
        Py_ssize_t i = rest.attr("find")(stop).cast<Py_ssize_t>();
        if (i >= 0 && i < end) end = i;
    }
    // The host follows the last "@" of the authority: a password may hold "@".
    Py_ssize_t at = rest.attr("rfind")("@", 0, end).cast<Py_ssize_t>();
    if (at < 0) return text;
    py::object head = text[py::slice(0, start, 1)];
    py::object tail = rest[py::slice(at + 1, PY_SSIZE_T_MAX, 1)];
    return head + tail;
}

py::object strip_user_info_in_text(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) return py::reinterpret_borrow<py::object>(text);
    // The authority ends at "/", "?", "#", white space or a quote; the user
    // part runs to its last "@", as a password may hold one.
    return py::module_::import("re").attr("sub")(
        R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#"'<>]*@)", R"(\1)", text);
}

}  // namespace browsers
