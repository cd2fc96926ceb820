#include "registry.hpp"

namespace tessaly {

py::object registry_key(py::handle name) {
    return py::str(name).attr("lower")().attr("strip")();
}

KeyedClass make_keyed_class(py::handle meta, py::handle name, py::handle bases,
                            py::dict class_dict) {
    py::object key = registry_key(name);
    class_dict["__name__"] = key;
    py::object type_new = py::handle(reinterpret_cast<PyObject*>(&PyType_Type)).attr("__new__");
    return {key, type_new(meta, key, bases, class_dict)};
}

}  // namespace tessaly
