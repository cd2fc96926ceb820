// Multi-phase module initialisation for every extension module.
//
//   TESSALY_MODULE(toolkin, exec_toolkin)
//   static void exec_toolkin(tessaly::ModuleInit& init) { ... }
//
// The exec step receives the half-built module and binds attributes in the
// order it chooses. A C++ or Python exception leaving it is turned into the
// Python exception the import reports; the module dict is emptied and every
// undo action registered with `on_failure` runs, newest first, so a failed
// import leaves nothing registered anywhere.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

class ModuleInit {
public:
    explicit ModuleInit(py::module_ m) : module(std::move(m)) {}

    py::module_ module;

    // Bind one attribute; names bound this way are listed by `bound()`.
    void bind(const char* name, py::object value);
    // Bind a C++ callable as a module function.
    template <typename F, typename... Extra>
    py::object def_fn(const char* name, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(name), py::scope(module), extra...);
        bind(name, fn);
        return fn;
    }
    // Import a module by name and bind it (or one of its attributes).
    py::object bind_import(const char* name, const char* as = nullptr);
    py::object bind_from(const char* module, const char* attr, const char* as = nullptr);
    // An undo step run if initialisation fails after this point.
    void on_failure(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

    const std::vector<std::string>& bound() const { return bound_; }

    // Called by the exec slot after a failure, with the error still set.
    // Nothing leaves it but the unwinding of a thread the shutdown ends.
    void roll_back();

private:
    std::vector<std::string> bound_;
    std::vector<std::function<void()>> undo_;
};

using ExecFn = void (*)(ModuleInit&);

// Runs `fn` as the body of a Py_mod_exec slot: 0 on success, -1 with the
// Python error set on failure. Only the unwinding of a thread that the
// interpreter's shutdown ends passes.
int run_exec(PyObject* module, ExecFn fn);

// State of a module's own, kept in the module object (the interpreter's
// per-module state): made before the exec step runs, deleted with the module
// while the interpreter is still there, so no C++ static holds a Python
// object. STATE needs a default constructor, `int traverse(visitproc, void*)`
// and `void clear()` for the objects it owns.
//
//   TESSALY_MODULE_WITH_STATE(grammel, exec_grammel, grammel::Kit)
//   grammel::Kit* kit = tessaly::module_state<grammel::Kit>(module);
template <typename State>
State* module_state(PyObject* module) {
    void* raw = PyModule_GetState(module);
    return raw ? *static_cast<State**>(raw) : nullptr;
}

namespace detail {

template <typename State>
int make_state(PyObject* module) noexcept {
    void* raw = PyModule_GetState(module);
    if (!raw) return -1;
    try {
        *static_cast<State**>(raw) = new State();
        return 0;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return -1;
}

template <typename State>
int traverse_state(PyObject* module, visitproc visit, void* arg) {
    State* s = module_state<State>(module);
    return s ? s->traverse(visit, arg) : 0;
}

template <typename State>
int clear_state(PyObject* module) {
    if (State* s = module_state<State>(module)) s->clear();
    return 0;
}

inline int no_state(PyObject*) { return 0; }

template <typename State>
void free_state(void* module) {
    void* raw = PyModule_GetState(static_cast<PyObject*>(module));
    if (!raw) return;
    State*& s = *static_cast<State**>(raw);
    delete s;
    s = nullptr;
}

}  // namespace detail

}  // namespace tessaly

// One definition for both forms; a module without state makes none.
#define TESSALY_MODULE_DEF_(NAME, EXEC_FN, MAKE_STATE, SIZE, TRAVERSE, CLEAR, FREE) \
    static void EXEC_FN(::tessaly::ModuleInit&);                                 \
    static int tessaly_exec_##NAME(PyObject* m) {                                \
        if (MAKE_STATE(m) < 0) return -1;                                        \
        return ::tessaly::run_exec(m, &EXEC_FN);                                 \
    }                                                                            \
    static PyModuleDef_Slot tessaly_slots_##NAME[] = {                           \
        {Py_mod_exec, reinterpret_cast<void*>(&tessaly_exec_##NAME)},            \
        {0, nullptr}};                                                           \
    static PyModuleDef tessaly_def_##NAME = {                                    \
        PyModuleDef_HEAD_INIT, #NAME, nullptr, SIZE, nullptr,                    \
        tessaly_slots_##NAME, TRAVERSE, CLEAR, FREE};                            \
    extern "C" PYBIND11_EXPORT PyObject* PyInit_##NAME() {                       \
        return PyModuleDef_Init(&tessaly_def_##NAME);                            \
    }

#define TESSALY_MODULE_WITH_STATE(NAME, EXEC_FN, STATE)                          \
    TESSALY_MODULE_DEF_(NAME, EXEC_FN, ::tessaly::detail::make_state<STATE>,     \
                        sizeof(STATE*), &::tessaly::detail::traverse_state<STATE>, \
                        &::tessaly::detail::clear_state<STATE>,                  \
                        &::tessaly::detail::free_state<STATE>)

#define TESSALY_MODULE(NAME, EXEC_FN)                                            \
    TESSALY_MODULE_DEF_(NAME, EXEC_FN, ::tessaly::detail::no_state, 0, nullptr,  \
                        nullptr, nullptr)
