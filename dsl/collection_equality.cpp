// `==` and `!=` over collections. The right value chooses the shape: a set
// is compared with the set of the left elements, a list, tuple or dict pair
// by pair in order (lengths first), anything else with every left element.
// A single left value (what indexing a collection gives) is compared whole.
// Values are compared as they are: no text or number conversion.
#include "collections.hpp"

namespace dsl::collection {

namespace {

bool pairwise_equality(int op, Meaning m, py::handle left, py::handle right) {
    Verdict v(m);
    if (py::len(left) != py::len(right)) return op == Py_NE;
    py::object rights = tessaly::steal(PyObject_GetIter(right.ptr()));
    for (py::handle x : left) {
        PyObject* next = PyIter_Next(rights.ptr());
        if (!next) {
            if (PyErr_Occurred()) throw py::error_already_set();
            break;
        }
        py::object y = py::reinterpret_steal<py::object>(next);
        if (v.decides(tessaly::truth(tessaly::rich_compare(x, y, op)))) return v.decided();
    }
    return v.undecided();
}

}  // namespace

py::object check_equality(const Globals& g, Code c, Meaning m, py::handle left, py::handle right) {
    int op = c == Code::EQ ? Py_EQ : Py_NE;
    if (!is_collect_or_dict(g, left)) return py::bool_(tessaly::truth(tessaly::rich_compare(left, right, op)));
    if (PyAnySet_Check(right.ptr())) {
        py::object gathered = tessaly::steal(PySet_New(left.ptr()));
        return tessaly::rich_compare(gathered, right, op);
    }
    if (PyList_Check(right.ptr()) || PyTuple_Check(right.ptr()) || PyDict_Check(right.ptr()))
        return py::bool_(pairwise_equality(op, m, left, right));
    return py::bool_(each_compared(m, left, right, op));
}

}  // namespace dsl::collection
