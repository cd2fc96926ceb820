// The interpreter's private internals that the busy paths read, all here, so
// that a later Python is met in this one file. Each wrapper is written for
// the versions it has been checked on; a newer interpreter stops the build
// at the wrapper to move, whose comment names the public way to take.
#pragma once
#include <cstdint>

#include <Python.h>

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

}  // namespace tessaly::interp
