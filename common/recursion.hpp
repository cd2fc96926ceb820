// Guard for recursion over user data: a self-referring structure gives the
// interpreter's RecursionError instead of overflowing the C stack.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

class RecursionGuard {
public:
    explicit RecursionGuard(const char* where = "") {
        if (Py_EnterRecursiveCall(where)) throw pybind11::error_already_set();
    }
    ~RecursionGuard() { Py_LeaveRecursiveCall(); }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
};

}  // namespace tessaly
