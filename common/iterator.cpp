#include "iterator.hpp"

namespace tessaly {

py::object CppIterator::next() {
    if (done) throw py::stop_iteration();
    try {
        return step();
    } catch (py::stop_iteration&) {
        done = true;
        step = nullptr;  // drop what the step captured
        throw;
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_StopIteration)) {
            done = true;
            step = nullptr;
        }
        throw;
    }
}

void register_iterator(py::handle module) {
    // The type is local to this shared library and registered once per
    // process; a module that is imported again reuses it.
    if (py::detail::get_type_info(typeid(CppIterator))) return;
    py::class_<CppIterator>(module, "_iterator", py::module_local())
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &CppIterator::next);
}

py::object make_iterator(std::function<py::object()> step) {
    return py::cast(CppIterator{std::move(step), false});
}

}  // namespace tessaly
