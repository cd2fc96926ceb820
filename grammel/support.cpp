#include "support.hpp"

namespace grammel {

namespace {

// The module's one object. The reference is kept for the rest of the
// process (the module is initialised once per process, and a module lives
// that long anyway); it is never released, so no destructor runs after the
// interpreter has gone.
PyObject*& module_slot() {
    static PyObject* module = nullptr;
    return module;
}

}  // namespace

void capture_module(tessaly::ModuleInit& init) {
    PyObject*& slot = module_slot();
    Py_XDECREF(slot);
    slot = Py_NewRef(init.module.ptr());
    // A failed import lets go of its half-made module: the next one brings its own.
    init.on_failure([] {
        PyObject*& s = module_slot();
        Py_CLEAR(s);
    });
}

py::object this_module() {
    PyObject* m = module_slot();
    if (!m) throw py::import_error("grammel is not loaded");
    return py::reinterpret_borrow<py::object>(m);
}

py::object module_attr(const char* name) {
    return tessaly::Globals::of(this_module())[name];
}

py::object module_attr_or_null(const char* name) {
    return tessaly::Globals::of(this_module()).get(name);
}

bool is_instance_of(py::handle obj, const char* class_name) {
    py::object cls = module_attr_or_null(class_name);
    if (!cls) return false;
    return tessaly::is_instance(obj, cls);
}

}  // namespace grammel
