// Python classes made at module initialisation by calling a metaclass (or
// `type`) with a namespace of C++ callables. The result is an ordinary Python
// class: exact bases and metaclass, subclassable from Python and from other
// modules, state in the instance __dict__.
//
//   py::object cls = tessaly::ClassBuilder(init.module, "Version")
//       .init([](py::object self, py::object src) { ... })
//       .method("__eq__", [](py::object self, py::object other) { ... })
//       .alias("__str__", "__repr__")
//       .build();
//
// The class's namespace takes the members in the order they are added (the
// order of a class body, which `vars(cls)` shows). A name added twice, or an
// alias of a name not added yet, is refused as it is added (so at import),
// with a ValueError that names the class and the member: no member is
// silently replaced or left out.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// A function object that binds like a Python function (becomes a bound method
// when read from an instance).
py::object instance_method(py::cpp_function fn);
py::object instance_method(py::object fn);

// For a pybind11 class whose instances the garbage collector tracks
// (py::dynamic_attr(), or Py_TPFLAGS_HAVE_GC set by a type setup): the
// instance deallocation of this pybind11 frees a tracked object, which the
// debug interpreter refuses. Installs a deallocation that stops the tracking
// first.
//   py::class_<T>(scope, "T", py::dynamic_attr(),
//                 py::custom_type_setup(&tessaly::untrack_before_free));
void untrack_before_free(PyHeapTypeObject* heap_type);

// Takes the arguments of a fast call for the named parameters, all of them
// required and each given by position or by keyword, into `out` (borrowed);
// false with the interpreter's TypeError set when they do not fit.
bool unpack_arguments(const char* function, std::initializer_list<const char*> names,
                      PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      PyObject** out);

// Sets the interpreter's error for the C++ exception being handled.
void translate_current_exception() noexcept;

// The body of such a C function: the result of `body()`, or NULL with the
// error set, a C++ exception translated as the general binding translates it.
// The unwinding of a thread that the interpreter's shutdown ends passes on.
template <typename Body>
PyObject* answer(Body&& body) {
    try {
        return body().release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // A thread ended by the interpreter's shutdown unwinds through here.
        throw;
#endif
    } catch (...) {
        translate_current_exception();
    }
    return nullptr;
}

class ClassBuilder {
public:
    ClassBuilder(py::handle module, std::string name, std::string qualname = {});

    ClassBuilder& base(py::handle b);
    ClassBuilder& meta(py::handle m);

    // Instance method: the first parameter is `self`. With py::arg annotations,
    // annotate `self` too (py::arg("self")): pybind11 counts every parameter.
    template <typename F, typename... Extra>
    ClassBuilder& method(const char* name, F&& f, const Extra&... extra) {
        return put(name, instance_method(py::cpp_function(std::forward<F>(f),
                                                          py::name(name), extra...)));
    }
    // __init__ under a safe name (pybind11 would take "__init__" for its own
    // constructor protocol).
    // A call that fits no parameter list is refused in the interpreter's
    // words ("X.__init__() got an unexpected keyword argument 'y'").
    template <typename F, typename... Extra>
    ClassBuilder& init(F&& f, const Extra&... extra) {
        return put("__init__", refusing_init(py::cpp_function(
                                   std::forward<F>(f), py::name("__init_impl__"), extra...)));
    }
    template <typename F, typename... Extra>
    ClassBuilder& staticmethod(const char* name, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(name), extra...);
        return put(name, checked_new(PyStaticMethod_New(fn.ptr())));
    }
    // Class method: the first parameter is the class.
    template <typename F, typename... Extra>
    ClassBuilder& classmethod(const char* name, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(name), extra...);
        return put(name, checked_new(PyClassMethod_New(fn.ptr())));
    }
    // Read-only property: the getter takes `self`.
    template <typename F>
    ClassBuilder& property(const char* name, F&& getter, const char* doc = nullptr) {
        py::cpp_function fn(std::forward<F>(getter), py::name(name));
        return put(name, make_property(fn, doc));
    }
    // The same object under a second name; `existing` must be added before.
    ClassBuilder& alias(const char* name, const char* existing);
    // Any object under a name (plain values, prepared descriptors).
    ClassBuilder& value(const char* name, py::object v) { return put(name, std::move(v)); }
    ClassBuilder& doc(const char* text);

    // Keyword arguments for the metaclass call (class keywords).
    ClassBuilder& keyword(const char* name, py::object v);

    // Calls meta(name, bases, ns, **keywords).
    py::object build();

private:
    ClassBuilder& put(const char* name, py::object v);
    static py::object make_property(py::handle getter, const char* doc);
    py::object refusing_init(py::cpp_function impl);
    [[noreturn]] void refuse(const char* name, const char* what) const;
    // A new reference, or the pending error when the interpreter gave NULL.
    static py::object checked_new(PyObject* made);

    std::string name_;
    py::list bases_;
    py::object meta_;
    py::dict ns_;
    py::dict kw_;
    py::object module_;
};

}  // namespace tessaly
