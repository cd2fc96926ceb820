// Computations over collections: indexing, rounding and arithmetic give new
// values (the evaluator wraps them), element by element over the left value;
// a collection or dict on the right joins or removes elements instead. The
// negation test over a collection is here too.
#include "collections.hpp"

namespace dsl::collection {

namespace {

py::list rounded(py::handle values) {
    py::object round = tessaly::builtin("round");
    py::list out;
    for (py::handle v : values) {
        py::object number = PyFloat_CheckExact(v.ptr())
                                ? py::reinterpret_borrow<py::object>(v)
                                : tessaly::steal(PyNumber_Float(v.ptr()));
        out.append(round(number));
    }
    return out;
}

py::list joined(const Globals& g, py::handle left, py::handle right) {
    if (is_collect_or_dict(g, right)) {
        py::list out = tessaly::steal(PySequence_List(left.ptr()));
        py::object tail = tessaly::steal(PySequence_List(right.ptr()));
        tessaly::checked(PyList_SetSlice(out.ptr(), PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, tail.ptr()));
        return out;
    }
    py::object op_add = g["Expression"].attr("op_add");
    py::list out;
    for (py::handle v : left) out.append(op_add(v, right));
    return out;
}

py::list reduced(const Globals& g, py::handle left, py::handle right) {
    py::list out;
    if (is_collect_or_dict(g, right)) {
        for (py::handle v : left)
            if (!tessaly::contains(right, v)) out.append(v);
        return out;
    }
    for (py::handle v : left) out.append(tessaly::steal(PyNumber_Subtract(v.ptr(), right.ptr())));
    return out;
}

PyObject* combine(Code c, py::handle a, py::handle b) {
    switch (c) {
        case Code::MUL: return PyNumber_Multiply(a.ptr(), b.ptr());
        case Code::DIV: return PyNumber_TrueDivide(a.ptr(), b.ptr());
        case Code::FDIV: return PyNumber_FloorDivide(a.ptr(), b.ptr());
        case Code::MOD: return PyNumber_Remainder(a.ptr(), b.ptr());
        default: return PyNumber_Power(a.ptr(), b.ptr(), Py_None);
    }
}

py::list combined(const Globals& g, Code c, py::handle left, py::handle right) {
    // No element-wise product with a collection: the error carries the value.
    if (is_collect_or_dict(g, right)) tessaly::raise_builtin(PyExc_TypeError, right);
    py::list out;
    for (py::handle v : left) out.append(tessaly::steal(combine(c, v, right)));
    return out;
}

}  // namespace

py::object compute(const Globals& g, Code c, py::handle left, py::handle right) {
    switch (c) {
        case Code::ITEM: return tessaly::steal(PyObject_GetItem(left.ptr(), right.ptr()));
        case Code::ROUND: return rounded(right);
        case Code::ADD: return joined(g, left, right);
        case Code::SUB: return reduced(g, left, right);
        default: return combined(g, c, left, right);
    }
}

bool negation_holds(Meaning m, py::handle values) {
    // All: no element is true. Any: some element is not true.
    Verdict v(m);
    for (py::handle e : values)
        if (v.decides(!tessaly::truth(e)))
            return v.decided();
    return v.undecided();
}

}  // namespace dsl::collection
