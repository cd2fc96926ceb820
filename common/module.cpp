/*
 * Runs a module's exec function and turns a failure into a pending Python error and a -1 result.
 * The exec function fills the module through the bind calls and may register undo steps. On
 * failure run_exec sets the error first, because roll_back then keeps it aside while it undoes the
 * work.
 */
#include "module.hpp"

#include <cxxabi.h>

#include <exception>

#include "error_state.hpp"
#include "pyops.hpp"

namespace tessaly {

void ModuleInit::bind(const char* name, py::object value) {
    module.attr(name) = std::move(value);
    // Recorded only once the attribute is set; a name bound twice is listed twice.
    bound_.emplace_back(name);
}

py::object ModuleInit::bind_import(const char* name, const char* as) {
    py::object mod = py::module_::import(name);
    // Without `as`, a dotted name such as "a.b" becomes one attribute "a.b" holding the submodule.
    bind(as ? as : name, mod);
    return mod;
}

py::object ModuleInit::bind_from(const char* mod, const char* attr, const char* as) {
    py::object source = py::module_::import(mod);
    PyObject* found = PyObject_GetAttrString(source.ptr(), attr);
    if (!found) {
        // Only a missing attribute becomes an ImportError; other look-up errors pass unchanged.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        // As `from mod import attr` reports it: ImportError naming the
        // module and where it came from.
        py::object path = tessaly::attr_or(source, "__file__", py::none());
        // A module without `__file__`, or with a non-text one, gets the "unknown location"
        // wording.
        py::str text = PyUnicode_Check(path.ptr())
                           ? tessaly::format("cannot import name '%s' from '%s' (%s)",
                                             py::make_tuple(attr, mod, path))
                           : tessaly::format("cannot import name '%s' from '%s' (unknown location)",
                                             py::make_tuple(attr, mod));
        PyErr_SetImportError(text.ptr(), py::str(mod).ptr(), path.is_none() ? nullptr : path.ptr());
        throw py::error_already_set();
    }
    py::object value = py::reinterpret_steal<py::object>(found);
    bind(as ? as : attr, value);
    return value;
}

void ModuleInit::roll_back() {
    // Keep the pending error across the undo steps: they may call Python.
    KeptError kept;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        // A step's Python error is reported here, so the older steps still run.
        contain(*it, [](py::error_already_set& e) {
            e.discard_as_unraisable("tessaly module roll-back");
        });
        PyErr_Clear();
    }
    undo_.clear();
    // Empty the module so nothing of a half-made module stays reachable.
    PyObject* dict = PyModule_GetDict(module.ptr());
    if (dict) {
        PyObject* name = PyDict_GetItemWithError(dict, py::str("__name__").ptr());
        // The look-up gives a borrowed reference; without this one, clearing the dict could free
        // the name before it is put back.
        Py_XINCREF(name);
        PyDict_Clear(dict);
        if (name) {
            if (PyDict_SetItemString(dict, "__name__", name) < 0) PyErr_Clear();
            Py_DECREF(name);
        }
        PyErr_Clear();
    }
}

int run_exec(PyObject* module, ExecFn fn) {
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
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // A thread that the interpreter's shutdown ends unwinds through here.
        throw;
#endif
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception during module initialisation");
    }
    init.roll_back();
    return -1;
}

}  // namespace tessaly
