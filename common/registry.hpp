// Registries of extension classes: a metaclass makes each class under its
// registry key (the class name lower-cased, then stripped), which is also put
// into the class namespace as __name__, so the class and its objects answer
// the key.
#pragma once
#include <pybind11/pybind11.h>

namespace tessaly {

namespace py = pybind11;

py::object registry_key(py::handle name);

struct KeyedClass {
    py::object key;
    py::object cls;
};

// type.__new__(meta, key, bases, class_dict), with __name__ set to the key.
KeyedClass make_keyed_class(py::handle meta, py::handle name, py::handle bases,
                            py::dict class_dict);

}  // namespace tessaly
