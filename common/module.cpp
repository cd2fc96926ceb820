#include "module.hpp"

#include <exception>

namespace tessaly {

void ModuleInit::bind(const char* name, py::object value) {
    module.attr(name) = std::move(value);
    bound_.emplace_back(name);
}

py::object ModuleInit::bind_import(const char* name, const char* as) {
    py::object mod = py::module_::import(name);
    bind(as ? as : name, mod);
    return mod;
}

py::object ModuleInit::bind_from(const char* mod, const char* attr, const char* as) {
    py::object value = py::module_::import(mod).attr(attr);
    bind(as ? as : attr, value);
    return value;
}

void ModuleInit::roll_back() noexcept {
    // Keep the pending error across the undo steps: they may call Python.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        try {
            (*it)();
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable("tessaly module roll-back");
        } catch (...) {
        }
        PyErr_Clear();
    }
    undo_.clear();
    // Empty the module so nothing of a half-made module stays reachable.
    PyObject* dict = PyModule_GetDict(module.ptr());
    if (dict) {
        PyObject* name = PyDict_GetItemString(dict, "__name__");
        Py_XINCREF(name);
        PyDict_Clear(dict);
        if (name) {
            PyDict_SetItemString(dict, "__name__", name);
            Py_DECREF(name);
        }
    }
    PyErr_Restore(type, value, tb);
}

int run_exec(PyObject* module, ExecFn fn) noexcept {
    ModuleInit init(py::reinterpret_borrow<py::module_>(module));
    try {
        fn(init);
        return 0;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (py::builtin_exception& e) {
        e.set_error();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception during module initialisation");
    }
    init.roll_back();
    return -1;
}

}  // namespace tessaly
