// Small helpers on plain interpreter data: collection test, arity, fold,
// defaults unpacking, guarded conversion and joining.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

// Subclasses pass as well, and sets include frozensets. Dicts, strings and iterators do not count,
// so remove_path treats those as a single path.
bool is_collect(py::handle data) {
    PyObject* p = data.ptr();
    return PyList_Check(p) || PyTuple_Check(p) || PyAnySet_Check(p);
}

// co_argcount includes parameters with defaults but not *args or keyword-only ones. A bound method
// still counts self: m(self, a) gives 2.
py::object get_arity(py::object call) {
    if (PyFunction_Check(call.ptr())) return call.attr("__code__").attr("co_argcount");
    if (PyMethod_Check(call.ptr()))
        return call.attr("__func__").attr("__code__").attr("co_argcount");
    // Built-ins and callable instances have no code object to read and end here.
    tessaly::raise_builtin(PyExc_TypeError, call);
}

py::object reduce(const Globals& g, py::object call, py::object data, py::object init) {
    // Empty data never reaches the fold: it comes back itself, or init does when given. An empty
    // generator is truthy and goes on.
    if (!truth(data)) return init.is_none() ? data : init;
    // The interpreter's own fold, so its errors (an empty sequence without an
    // initial value) keep their wording.
    py::object fold = g["_reduce"];
    // None stands for "no initial value", so it cannot itself be used as one.
    if (init.is_none()) return fold(call, data);
    return fold(call, data, init);
}

// The structure sets the length and supplies the defaults: data [1] with structure (7, 8, 9) gives
// (1, 8, 9), and surplus data is dropped.
py::tuple fill_defaults(py::object data, py::object structure) {
    py::list out;
    Py_ssize_t i = 0;
    for (py::handle x : structure) {
        // The length is asked anew at every position.
        if (static_cast<Py_ssize_t>(py::len(data)) > i)
            out.append(data[py::int_(i)]);
        else
            out.append(x);
        ++i;
    }
    return py::tuple(out);
}

py::object convert_or(py::object typ, py::object value, py::object fallback) {
    try {
        return typ(value);
    } catch (py::error_already_set& e) {
        // A ValueError still propagates: int(None) gives the fallback, int("x") raises.
        if (e.matches(PyExc_TypeError)) return fallback;
        throw;
    }
}

py::object concat(const Globals& g, py::object s) {
    if (!truth(s)) return s;

    py::object iterator_abc = g["collections"].attr("abc").attr("Iterator");
    // Flattens one level and answers with an iterator again; the input is consumed at once, not
    // lazily.
    if (tessaly::is_instance(s, iterator_abc)) {
        py::list joined;
        for (py::handle item : s) {
            PyObject* t = PySequence_Tuple(item.ptr());
            if (!t) throw py::error_already_set();
            py::object tup = py::reinterpret_steal<py::object>(t);
            for (py::handle x : tup) joined.append(x);
        }
        return py::iter(py::tuple(joined));
    }

    if (PyDict_Check(s.ptr())) {
        py::list pairs;
        for (py::handle key : s) pairs.append(py::make_tuple(key, s[key]));
        // The pairs are tuples, so they are joined end to end: {1: 2, 3: 4} gives (1, 2, 3, 4).
        return concat(g, py::tuple(pairs));
    }

    // The first item's type decides the result: its empty call is the neutral start and each item
    // is converted to it before adding. [1, "2"] runs 0 + 1 + 2 = 3.
    py::object mono = py::type::of(s[py::int_(0)]);
    py::object acc = mono();
    for (py::handle item : s) {
        PyObject* sum = PyNumber_Add(acc.ptr(), mono(item).ptr());
        if (!sum) throw py::error_already_set();
        acc = py::reinterpret_steal<py::object>(sum);
    }
    return acc;
}

}  // namespace toolkin
