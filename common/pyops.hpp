// Interpreter operations written once. Each turns the interpreter's error
// result (-1 or NULL) into the pending Python exception, thrown as
// py::error_already_set, so no caller can read a failure as an answer.
//
//   if (tessaly::truth(flag)) ...                 // bool(flag)
//   if (tessaly::contains(text, py::str("/")))    // "/" in text
//   py::str m = tessaly::format("Сервер %s", key); // "Сервер %s" % key
#pragma once
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

// A new reference from the C API, or the pending error when it is NULL.
py::object steal(PyObject* result);
// A status from the C API (0/1 answers, 0 for success), or the pending
// error when it is -1.
int checked(int status);

// A name of the interpreter's builtins (`sorted`, `round`, `open`), read
// from the running frame's builtins; no import. An unknown name raises the
// AttributeError the builtins module would.
py::object builtin(const char* name);
// bool(obj)
bool truth(py::handle obj);
// Whether a value is there: an instance of node_class (a node of a check,
// which refuses a truth of its own) always is; anything else by its truth.
// A null node_class (not bound) is no class.
bool present(py::handle value, py::handle node_class);
// Names the running thread and its current test: a pair of whole numbers
// never given to another thread (thread idents are reused, these are not);
// the second changes with new_thread_round(), which a worker calls as a test
// starts, so values kept under the old pair are no longer this thread's.
py::tuple thread_round();
void new_thread_round();
// Whether a thread that thread_round() named is still running.
bool thread_alive(py::handle round);
// item in container
bool contains(py::handle container, py::handle item);
// The entries of a dict, each held, for a walk whose body may run Python
// code (a key's __eq__, a setter, a conversion) that changes the dict:
// pybind11's own walk over a dict hands out borrowed entries. A list is
// walked through py::iter(list), never by its item array, for the same
// reason.
std::vector<std::pair<py::object, py::object>> dict_items(py::handle dict);
// str(obj)
py::str str_of(py::handle obj);
// repr(obj): the printable form messages and the texts of commands show.
py::str printable(py::handle obj);
// `a, b = value` for n names: the n items, with the interpreter's errors for
// anything else ("cannot unpack non-iterable ...", "not enough values to
// unpack ...", "too many values to unpack ..."). The iterator is read no
// further than one item past n, as the interpreter reads it.
std::vector<py::object> unpack(py::handle value, size_t n);
template <size_t N>
std::array<py::object, N> unpack(py::handle value) {
    std::vector<py::object> items = unpack(value, N);
    std::array<py::object, N> out;
    for (size_t i = 0; i < N; ++i) out[i] = std::move(items[i]);
    return out;
}
// `a, b, *rest = value`: the first n items and the list of the others.
std::pair<std::vector<py::object>, py::list> unpack_starred(py::handle value, size_t n);
// template % args: a tuple fills the placeholders in order, anything else
// (a dict included) is the one operand, as the interpreter's `%` has it.
py::object percent(py::handle tmpl, py::handle args);
// The same with a text template, giving a text: a tuple fills the
// placeholders in order, any other value fills one.
py::str format(const char* tmpl, py::handle value);
// a <op> b with op one of Py_LT, Py_LE, Py_EQ, Py_NE, Py_GT, Py_GE: the
// result's truth, or the result itself (a comparison may give any object).
bool compare(py::handle a, py::handle b, int op);
py::object rich_compare(py::handle a, py::handle b, int op);
// hasattr(obj, name): only AttributeError means "no"; any other error of the
// look-up passes.
bool has_attr(py::handle obj, const char* name);
// getattr(obj, name, fallback), by the same rule.
py::object attr_or(py::handle obj, const char* name, py::handle fallback);
py::object attr_or(py::handle obj, py::handle name, py::handle fallback);
// Whether the object's own instance dictionary holds `name` (false without
// one). The dictionary is held while it is searched: a key's __eq__ may
// replace it.
bool has_own_entry(py::handle obj, py::handle name);
// isinstance(obj, cls) and issubclass(cls, base)
bool is_instance(py::handle obj, py::handle cls);
bool is_subclass(py::handle cls, py::handle base);
// The interpreter's `type` and type.__new__(meta, name, bases, ns, **kwargs):
// how a metaclass written in C++ makes its class.
py::handle type_type();
py::object type_new(py::handle meta, py::handle name, py::handle bases, py::handle ns,
                    py::handle kwargs = py::handle());

// Raise `error` while `context` is being handled, so `error` carries
// `context` as its __context__, as a raise inside an except block does.
[[noreturn]] void raise_in_context(py::handle context, py::handle error);

// Closes a resource (anything with close()) on every path. close() runs
// when `close()` is called or when the guard goes out of scope; an error of
// close() while another error is on its way is dropped, so the first error
// is the one that passes.
class Closing {
public:
    explicit Closing(py::object resource) : resource_(std::move(resource)) {}
    ~Closing() noexcept(false);
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;

    // Close now; the error of close() passes.
    void close();
    const py::object& get() const { return resource_; }

private:
    py::object resource_;
    bool closed_ = false;
};

// Holds a Python lock (threading.Lock, RLock, ...) for its scope: acquire()
// when made, release() on every path out. An error of release() is reported
// as unraisable (sys.unraisablehook, naming the lock) and raised nowhere.
class LockGuard {
public:
    explicit LockGuard(py::object lock);
    ~LockGuard() noexcept(false);
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    py::object lock_;
};

}  // namespace tessaly
