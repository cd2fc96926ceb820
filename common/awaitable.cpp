#include "awaitable.hpp"

namespace tessaly {

py::object CppAwaitable::send(py::handle value) {
    if (done) {
        PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
        throw py::error_already_set();
    }
    if (!value.is_none())
        throw py::type_error("can't send non-None value to a just-started coroutine");
    done = true;
    py::object result = body();
    body = nullptr;
    PyErr_SetObject(PyExc_StopIteration,
                    py::make_tuple(result).ptr());  // StopIteration(result)
    throw py::error_already_set();
}

void register_awaitable(py::handle module) {
    py::class_<CppAwaitable>(module, "_Awaitable", py::module_local())
        .def("send", &CppAwaitable::send)
        .def("__next__", [](CppAwaitable& a) { return a.send(py::none()); })
        .def("__await__", [](py::object self) { return self; })
        .def("__iter__", [](py::object self) { return self; })
        .def("throw",
             [](CppAwaitable& a, py::object type, py::object value, py::object tb) -> py::object {
                 // Never started, so nothing of the body runs: the error comes out as thrown.
                 a.done = true;
                 a.body = nullptr;
                 py::object exc = value.is_none() ? type : value;
                 if (PyType_Check(exc.ptr())) exc = exc();
                 PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
                 throw py::error_already_set();
             },
             py::arg("type"), py::arg("value") = py::none(), py::arg("traceback") = py::none())
        .def("close", [](CppAwaitable& a) {
            a.done = true;
            a.body = nullptr;
        });
}

py::object make_awaitable(std::function<py::object()> body) {
    return py::cast(CppAwaitable{std::move(body)});
}

}  // namespace tessaly
