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
    void roll_back() noexcept;

private:
    std::vector<std::string> bound_;
    std::vector<std::function<void()>> undo_;
};

using ExecFn = void (*)(ModuleInit&);

// Runs `fn` as the body of a Py_mod_exec slot: 0 on success, -1 with the
// Python error set on failure.
int run_exec(PyObject* module, ExecFn fn) noexcept;

}  // namespace tessaly

#define TESSALY_MODULE(NAME, EXEC_FN)                                            \
    static void EXEC_FN(::tessaly::ModuleInit&);                                 \
    static int tessaly_exec_##NAME(PyObject* m) {                                \
        return ::tessaly::run_exec(m, &EXEC_FN);                                 \
    }                                                                            \
    static PyModuleDef_Slot tessaly_slots_##NAME[] = {                           \
        {Py_mod_exec, reinterpret_cast<void*>(&tessaly_exec_##NAME)},            \
        {0, nullptr}};                                                           \
    static PyModuleDef tessaly_def_##NAME = {                                    \
        PyModuleDef_HEAD_INIT, #NAME, nullptr, 0, nullptr,                       \
        tessaly_slots_##NAME,  nullptr, nullptr, nullptr};                       \
    extern "C" PYBIND11_EXPORT PyObject* PyInit_##NAME() {                       \
        return PyModuleDef_Init(&tessaly_def_##NAME);                            \
    }
