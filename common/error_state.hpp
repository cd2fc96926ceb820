// The pending error, kept aside for a scope: what runs meanwhile (a clean-up,
// a fallback, a release) starts with no error set, whatever error it leaves
// is dropped, and the kept error is pending again when the scope ends.
//
//   tessaly::KeptError kept;        // the error on its way, put aside
//   undo();                         // may call Python
//   // kept's end: the error of undo() dropped, the kept one pending again
//
// take() hands the kept error out as an exception object instead, and
// drop() forgets it (the scope then ends with whatever is pending).
#pragma once
#include <pybind11/pybind11.h>
// After a library header, which defines __GLIBCXX__.
#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

namespace tessaly {

namespace py = pybind11;

class KeptError {
public:
    KeptError() noexcept { PyErr_Fetch(&type_, &value_, &trace_); }
    ~KeptError();
    KeptError(const KeptError&) = delete;
    KeptError& operator=(const KeptError&) = delete;

    // Whether an error was pending when the scope began (and is still kept).
    explicit operator bool() const { return type_ != nullptr; }
    // The kept value as it was fetched (borrowed; it may be no instance yet).
    PyObject* value() const { return value_; }
    // The kept error as an exception instance carrying its traceback; it is
    // no longer restored. A null object when none was kept.
    py::object take();
    void drop() noexcept;

private:
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* trace_ = nullptr;
};

// Runs a clean-up while an error is on its way (in a catch block that
// rethrows it): an error the clean-up raises is dropped, so that the one
// that came first is the one that passes on.
template <typename F>
void keep_first_error(F&& cleanup) {
    KeptError kept;
    try {
        cleanup();
    } catch (py::error_already_set&) {
    } catch (py::builtin_exception&) {
    }
}

// Runs `body` where its failure must not pass on (a release in a destructor,
// an undo step, the collector's clear): a Python error it raises is handed
// to `on_error`, any other C++ exception is dropped. The unwinding of a
// thread that the interpreter's shutdown ends passes on, as it must (caught
// for good, it aborts the process); a destructor that runs this is
// `noexcept(false)` so that it can. True when `body` completed.
//
//   tessaly::contain([&] { lock.attr("release")(); },
//                    [&](py::error_already_set& e) { e.discard_as_unraisable(lock); });
template <typename Body, typename OnError>
bool contain(Body&& body, OnError&& on_error) {
    try {
        body();
        return true;
    } catch (py::error_already_set& e) {
        on_error(e);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        throw;
#endif
    } catch (...) {
    }
    return false;
}

}  // namespace tessaly
