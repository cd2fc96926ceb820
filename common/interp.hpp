// The interpreter's and pybind11's private internals, all here, so that a
// later Python or pybind11 is met in this one file. Each wrapper is written
// for the versions it has been checked on; a newer one stops the build at
// the wrapper to move, whose comment names the public way to take.
#pragma once
#include <cstdint>
#include <typeinfo>
#include <vector>

#include <Python.h>
#include <pybind11/pybind11.h>

namespace tessaly::interp {

// A number that changes whenever the dictionary changes: a cache of what a
// namespace binds stays valid while it stays.
inline uint64_t dict_version(PyObject* dict) {
#if PY_VERSION_HEX < 0x030C0000
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
#else
// ma_version_tag is deprecated from 3.12: watch the namespace with the public
// PyDict_AddWatcher (3.12) and drop the cache on its events instead.
#error "dict_version: move to PyDict_AddWatcher"
#endif
}

// The attribute `name` as the type and its bases define it (the method
// resolution order, no descriptor called), borrowed; NULL without an error
// when none does.
inline PyObject* type_lookup(PyTypeObject* type, PyObject* name) {
#if PY_VERSION_HEX < 0x030D0000
    return _PyType_Lookup(type, name);
#else
// From 3.13: _PyType_LookupRef (a new reference, safe where the GIL is
// optional); the public way is PyObject_GetOptionalAttr (3.13) on the type,
// where a descriptor's call does no harm.
#error "type_lookup: move to _PyType_LookupRef or PyObject_GetOptionalAttr"
#endif
}

// Where the object keeps its instance dictionary (the slot may hold NULL);
// NULL when its type gives it none.
inline PyObject** object_dict_ptr(PyObject* obj) {
#if PY_VERSION_HEX < 0x030D0000
    return _PyObject_GetDictPtr(obj);
#else
// The public way is PyObject_GenericGetDict (a new reference; it makes the
// dictionary when there is none, so test for an own entry through it).
#error "object_dict_ptr: move to PyObject_GenericGetDict"
#endif
}

// Whether the interpreter has begun to shut down.
inline bool is_finalizing() {
#if PY_VERSION_HEX < 0x030D0000
    return _Py_IsFinalizing();
#else
    return Py_IsFinalizing();  // the public name from 3.13
#endif
}

// Whether this is the interpreter's main thread (the one that receives
// signals).
inline bool is_main_thread() {
#if PY_VERSION_HEX < 0x030D0000
    return _PyOS_IsMainThread();
#else
// The public way: PyThread_get_thread_ident() against the ident of
// threading.main_thread(), taken once.
#error "is_main_thread: move to PyThread_get_thread_ident"
#endif
}

// The type's own namespace dictionary (not a proxy), borrowed; NULL when it
// has none.
inline PyObject* type_dict(PyTypeObject* type) {
#if PY_VERSION_HEX < 0x030C0000
    return type->tp_dict;
#else
// From 3.12 a static builtin type's tp_dict is NULL: the public way is
// PyType_GetDict (3.12, a new reference).
#error "type_dict: move to PyType_GetDict"
#endif
}

// Whether a C-level tracer (sys.settrace, a debugger) runs on this thread.
inline bool is_traced() {
#if PY_VERSION_HEX < 0x030C0000
    return PyThreadState_Get()->c_tracefunc != nullptr;
#else
// The thread state's fields are the interpreter's own: the public way is
// sys.gettrace() (not None while a tracer is set).
#error "is_traced: move to sys.gettrace()"
#endif
}

// Whether the thread of this ident has an asynchronous exception set that it
// has not raised yet: 1 it has, 0 it has none, -1 no thread of this
// interpreter has that ident. Called with the interpreter's lock held.
inline int async_exc_pending(unsigned long ident) {
#if PY_VERSION_HEX < 0x030C0000
    PyInterpreterState* interp = PyThreadState_GetInterpreter(PyThreadState_Get());
    for (PyThreadState* t = PyInterpreterState_ThreadHead(interp); t; t = PyThreadState_Next(t))
        if (t->thread_id == ident) return t->async_exc ? 1 : 0;
    return -1;
#else
// The thread state's fields are the interpreter's own, and no public call
// reads a pending asynchronous exception: the public way is a flag the
// thread itself clears as the exception lands (a trace or an except clause).
#error "async_exc_pending: check PyThreadState's thread_id and async_exc"
#endif
}

// Writes the Python tracebacks of the interpreter's threads to `fd` as
// faulthandler does, without the interpreter's lock: it runs on a thread
// of no interpreter's while another may hold the lock for good.
#if PY_VERSION_HEX < 0x030D0000
extern "C" const char* _Py_DumpTracebackThreads(int fd, PyInterpreterState* interp,
                                                PyThreadState* current);
#endif
inline void dump_threads(int fd, PyInterpreterState* interp) {
#if PY_VERSION_HEX < 0x030D0000
    _Py_DumpTracebackThreads(fd, interp, nullptr);
#else
// Check the private declaration again (3.13 moves it); the public way is
// faulthandler.dump_traceback_later(), armed ahead from Python.
#error "dump_threads: check _Py_DumpTracebackThreads"
#endif
}

// ---- pybind11 ----

// The Python type pybind11 made for the C++ type T in this library (a
// py::module_local() registration included); NULL when there is none yet.
template <typename T>
PyTypeObject* registered_type() {
#if PYBIND11_VERSION_HEX < 0x020C0000
    auto* known = pybind11::detail::get_type_info(typeid(T));
    return known ? known->type : nullptr;
#else
// The public way: pybind11::type::of<T>(), which raises for a type not
// registered yet.
#error "registered_type: move to pybind11::type::of<T>()"
#endif
}

// The C++ value inside an instance of such a type; NULL while it is not
// constructed. Never raises (a garbage collector's visit may ask).
template <typename T>
T* held_value(PyObject* self) {
#if PYBIND11_VERSION_HEX < 0x020C0000
    auto* inst = reinterpret_cast<pybind11::detail::instance*>(self);
    auto vh = inst->get_value_and_holder();
    if (!vh.holder_constructed()) return nullptr;
    return vh.value_ptr<T>();
#else
// The public way: pybind11::cast<T*>(handle), which raises instead of
// answering NULL (so never from tp_traverse).
#error "held_value: move to pybind11::cast<T*>"
#endif
}

// pybind11's own deallocation of its instances.
inline void instance_dealloc(PyObject* self) {
#if PYBIND11_VERSION_HEX < 0x020C0000
    pybind11::detail::pybind11_object_dealloc(self);
#else
// The public way: the tp_dealloc of the type's pybind11 base, read with
// PyType_GetSlot before the slot is replaced.
#error "instance_dealloc: move to the base type's Py_tp_dealloc"
#endif
}

// Sets the interpreter's error for the C++ exception being handled, by the
// translators registered with pybind11, the library's own first; false when
// none took it.
inline bool translate_exception() {
#if PYBIND11_VERSION_HEX < 0x020C0000
    auto& local = pybind11::detail::get_local_internals().registered_exception_translators;
    if (pybind11::detail::apply_exception_translators(local)) return true;
    auto& global = pybind11::detail::get_internals().registered_exception_translators;
    return pybind11::detail::apply_exception_translators(global);
#else
// The public way: call the body through a pybind11::cpp_function, whose
// dispatcher translates.
#error "translate_exception: move to a pybind11::cpp_function"
#endif
}

// The parameter list pybind11 keeps for a function it bound: the number of
// positional parameters, whether it takes *args and **kwargs, and each
// parameter's name (NULL when unnamed) and whether it has a default.
struct Parameters {
    struct One {
        const char* name;
        bool has_default;
    };
    size_t positional = 0;
    bool has_args = false;
    bool has_kwargs = false;
    bool overloaded = false;
    std::vector<One> args;
};

// The list of a function pybind11 bound; false for any other callable.
inline bool parameters_of(pybind11::handle fn, Parameters& out) {
#if PYBIND11_VERSION_HEX < 0x020C0000
    PyObject* holder = PyCFunction_Check(fn.ptr()) ? PyCFunction_GET_SELF(fn.ptr()) : nullptr;
    if (!holder || !PyCapsule_CheckExact(holder)) return false;
    auto capsule = pybind11::reinterpret_borrow<pybind11::capsule>(holder);
    if (!pybind11::detail::is_function_record_capsule(capsule)) return false;
    const auto* rec = capsule.get_pointer<pybind11::detail::function_record>();
    out.positional = rec->nargs_pos;
    out.has_args = rec->has_args;
    out.has_kwargs = rec->has_kwargs;
    out.overloaded = rec->next != nullptr;
    out.args.clear();
    for (const auto& a : rec->args) out.args.push_back({a.name, static_cast<bool>(a.value)});
    return true;
#else
// pybind11 keeps the record private; the public way is the signature in
// the function's __doc__ (its first line).
#error "parameters_of: move to the signature line of __doc__"
#endif
}

}  // namespace tessaly::interp
