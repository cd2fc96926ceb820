// apply: a stored argument of a command turned into its value at run time.
//
// The kinds are recognised by the module's classes as they stand when the
// call runs (looked up by name), so a kind resolves as soon as the part that
// defines its class is built, and a class that does not exist yet matches
// nothing.
#include "resolver.hpp"

#include "evaluation.hpp"
#include "interp.hpp"
#include "parts.hpp"
#include "support.hpp"

namespace grammel {

namespace {

bool instance_of_imported(py::handle obj, const char* name) {
    return kit().is_instance(obj, module_attr(name));
}

bool is_a(Kit& kit, py::handle obj, Hot cls) {
    py::object found = kit.get(cls);
    return found && kit.is_instance(obj, found);
}

// A class made by the ordinary metaclass that derives from Lazy.
bool is_lazy_class(Kit& kit, py::handle obj) {
    if (!PyType_Check(obj.ptr()) || Py_TYPE(obj.ptr()) != &PyType_Type) return false;
    py::object lazy = kit.get(Hot::Lazy);
    if (!lazy) return false;
    return tessaly::is_subclass(obj, lazy);
}

// The object's class answers `name` with the same function as `cls` does,
// and the instance does not shadow it.
bool same_rule(py::handle obj, py::handle cls, const py::str& name) {
    if (!PyType_Check(cls.ptr())) return false;
    // Held: the second look-up may run a key's __eq__ that drops the rule,
    // and a new object could take its address.
    py::object rule = py::reinterpret_borrow<py::object>(
        tessaly::interp::type_lookup(reinterpret_cast<PyTypeObject*>(cls.ptr()), name.ptr()));
    if (!rule || tessaly::interp::type_lookup(Py_TYPE(obj.ptr()), name.ptr()) != rule.ptr())
        return false;
    return !tessaly::has_own_entry(obj, name);
}

// The value of a lazy value called with the browser alone, when the
// module's own rules answer the call: a node is evaluated and a plain lazy
// value gives its data, without a round trip through the interpreter's call
// (which also costs the recursion depth that long chains need). A null
// object when the call has to be made.
py::object called_by_rule(Kit& kit, py::handle data, py::handle browser) {
    py::object expression = kit.get(Hot::Expression);
    if (expression && kit.is_instance(data, expression) && same_rule(data, expression, kit.call))
        return evaluate(data, browser);
    py::object lazy = kit.get(Hot::Lazy);
    if (!lazy) lazy = module_attr("Lazy");  // the error of a name not bound
    if (same_rule(data, lazy, kit.call) && same_rule(data, lazy, kit.get_data)) {
        PyObject* value = PyObject_GetAttr(data.ptr(), kit.data.ptr());
        if (!value) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(value);
    }
    return py::object();
}

// Calls obj(browser, *arg, **kwargs).
py::object call_with(py::handle obj, py::handle browser, py::handle arg, py::handle kwargs) {
    Py_ssize_t extra = arg ? PyTuple_GET_SIZE(arg.ptr()) : 0;
    py::tuple args(1 + extra);
    PyTuple_SET_ITEM(args.ptr(), 0, Py_NewRef(browser.ptr()));
    for (Py_ssize_t i = 0; i < extra; ++i)
        PyTuple_SET_ITEM(args.ptr(), 1 + i, Py_NewRef(PyTuple_GET_ITEM(arg.ptr(), i)));
    PyObject* r = PyObject_Call(obj.ptr(), args.ptr(), kwargs ? kwargs.ptr() : nullptr);
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

bool no_extra(py::handle arg, py::handle kwargs) {
    return (!arg || PyTuple_GET_SIZE(arg.ptr()) == 0) &&
           (!kwargs || PyDict_GET_SIZE(kwargs.ptr()) == 0);
}

// None, a truth value or a number of the interpreter's own types is no kind
// of command, pointer or lazy value (those are classes of this module), so
// it is its own value; the walk of the kinds below is for everything else.
bool is_plain_scalar(PyObject* p) {
    return p == Py_None || PyBool_Check(p) || PyLong_CheckExact(p) || PyFloat_CheckExact(p);
}

}  // namespace

py::object resolve(py::handle data, py::handle browser, py::handle arg, py::handle kwargs) {
    PyObject* p = data.ptr();
    if (is_plain_scalar(p)) return py::reinterpret_borrow<py::object>(data);
    tessaly::RecursionGuard guard(" in apply");

    if (PyAnySet_Check(p)) {
        py::set out;
        for (py::handle item : data) out.add(resolve(item, browser, arg, kwargs));
        return out;
    }
    if (PyList_Check(p) || PyTuple_Check(p)) {
        py::list out;
        for (py::handle item : data) out.append(resolve(item, browser, arg, kwargs));
        return out;
    }
    Kit& k = kit();
    if (is_a(k, data, Hot::WebDSL)) {
        call_with(data, browser, arg, kwargs);
        return resolve(data.attr("get_data")(), browser, arg, kwargs);
    }
    if (is_a(k, data, Hot::SP) || is_a(k, data, Hot::FP)) {
        call_with(data, browser, arg, kwargs);
        return py::reinterpret_borrow<py::object>(data);
    }
    if (is_a(k, data, Hot::Nothing)) raise_error("NothingError", data);
    if (is_lazy_class(k, data)) {
        py::object instance = data();
        call_with(instance, browser, arg, kwargs);
        return resolve(instance.attr("get_data")(), browser, arg, kwargs);
    }
    if (is_a(k, data, Hot::Lazy) || is_a(k, data, Hot::LazyArg)) {
        if (no_extra(arg, kwargs))
            if (py::object value = called_by_rule(k, data, browser))
                return resolve(value, browser, arg, kwargs);
        return resolve(call_with(data, browser, arg, kwargs), browser, arg, kwargs);
    }
    if (instance_of_imported(data, "BuiltinFunctionType"))
        return py::reinterpret_borrow<py::object>(data)();
    if (instance_of_imported(data, "FunctionType") || instance_of_imported(data, "MethodType")) {
        // Only what takes no positional parameter is called; the browser is
        // never passed to it.
        if (tessaly::compare(module_attr("get_arity")(data), py::int_(0), Py_EQ))
            return py::reinterpret_borrow<py::object>(data)();
        return py::reinterpret_borrow<py::object>(data);
    }
    if (PyUnicode_Check(p) && tessaly::truth(data.attr("startswith")("scope::")))
        return resolve(module_attr("scop_selector")(data), browser, arg, kwargs);
    return py::reinterpret_borrow<py::object>(data);
}

void bind_apply(ModuleInit& init) {
    def_fn(init, "apply",
                [](py::object data, py::object browser, py::args arg, py::kwargs kwargs) {
                    return resolve(data, browser, arg, kwargs);
                },
                py::arg("data"), py::arg("browser"));
}

}  // namespace grammel
