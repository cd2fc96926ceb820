// apply: a stored argument of a command turned into its value at run time.
//
// The kinds are recognised by the module's classes as they stand when the
// call runs (looked up by name), so a kind resolves as soon as the part that
// defines its class is built, and a class that does not exist yet matches
// nothing.
#include "resolver.hpp"

#include "parts.hpp"
#include "support.hpp"

namespace grammel {

namespace {

bool instance_of_imported(py::handle obj, const char* name) {
    return tessaly::is_instance(obj, module_attr(name));
}

// A class made by the ordinary metaclass that derives from Lazy.
bool is_lazy_class(py::handle obj) {
    if (!PyType_Check(obj.ptr()) || Py_TYPE(obj.ptr()) != &PyType_Type) return false;
    py::object lazy = module_attr_or_null("Lazy");
    if (!lazy) return false;
    return tessaly::is_subclass(obj, lazy);
}

// Calls obj(browser, *arg, **kwargs).
py::object call_with(py::handle obj, py::handle browser, const py::tuple& arg,
                     const py::dict& kwargs) {
    py::list args;
    args.append(browser);
    for (py::handle a : arg) args.append(a);
    PyObject* r = PyObject_Call(obj.ptr(), py::tuple(args).ptr(), kwargs.ptr());
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

}  // namespace

py::object resolve(py::handle data, py::handle browser, py::tuple arg, py::dict kwargs) {
    tessaly::RecursionGuard guard(" in apply");
    PyObject* p = data.ptr();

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
    if (is_instance_of(data, "WebDSL")) {
        call_with(data, browser, arg, kwargs);
        return resolve(data.attr("get_data")(), browser, arg, kwargs);
    }
    if (is_instance_of(data, "SP") || is_instance_of(data, "FP")) {
        call_with(data, browser, arg, kwargs);
        return py::reinterpret_borrow<py::object>(data);
    }
    if (is_instance_of(data, "Nothing")) tessaly::raise_error("NothingError", data);
    if (is_lazy_class(data)) {
        py::object instance = data();
        call_with(instance, browser, arg, kwargs);
        return resolve(instance.attr("get_data")(), browser, arg, kwargs);
    }
    if (is_instance_of(data, "Lazy") || is_instance_of(data, "LazyArg"))
        return resolve(call_with(data, browser, arg, kwargs), browser, arg, kwargs);
    if (instance_of_imported(data, "BuiltinFunctionType"))
        return py::reinterpret_borrow<py::object>(data)();
    if (instance_of_imported(data, "FunctionType") || instance_of_imported(data, "MethodType")) {
        // Only what takes no positional parameter is called; the browser is
        // never passed to it.
        if (module_attr("get_arity")(data).equal(py::int_(0)))
            return py::reinterpret_borrow<py::object>(data)();
        return py::reinterpret_borrow<py::object>(data);
    }
    if (PyUnicode_Check(p) && data.attr("startswith")("scope::").cast<bool>())
        return resolve(module_attr("scop_selector")(data), browser, arg, kwargs);
    return py::reinterpret_borrow<py::object>(data);
}

void bind_apply(ModuleInit& init) {
    init.def_fn("apply",
                [](py::object data, py::object browser, py::args arg, py::kwargs kwargs) {
                    return resolve(data, browser, arg, kwargs);
                },
                py::arg("data"), py::arg("browser"));
}

}  // namespace grammel
