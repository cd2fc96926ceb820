// Tessaly, the metaclass of every test class: the title as a class
// attribute, the sub-test flag, and the named test classes of TEST['title'].
#include "model.hpp"
#include "run_list.hpp"

namespace grammel {

namespace {

py::object tessaly_new(py::object meta, py::object name, py::object bases, py::object class_dict) {
    py::dict ns = tessaly::steal(PyDict_Copy(py::dict(class_dict).ptr()));
    ns["__name__"] = name.attr("strip")();
    if (!ns.contains("is_sub_test")) ns["is_sub_test"] = py::bool_(true);
    // The class keeps the name as given; the title is the stripped one.
    return type_new(meta, name, bases, ns);
}

// A named test class carries a copy of TEST's namespace, whatever class is
// subscripted, and no base class.
py::object tessaly_getitem(py::object cls, py::object name) {
    py::dict ns = copy_namespace(module_attr("TEST"));
    ns["is_sub_test"] = py::bool_(false);
    return module_attr("Tessaly")(py::str(name), py::tuple(), ns);
}

}  // namespace

py::object make_tessaly(tessaly::ModuleInit& init) {
    ClassBuilder b(init.module, "Tessaly");
    b.base(reinterpret_cast<PyObject*>(&PyType_Type))
        .staticmethod("__new__", &tessaly_new, py::arg("cls"), py::arg("name"), py::arg("bases"),
                      py::arg("class_dict"));
    add_run_list(b);
    b.method("__getitem__", &tessaly_getitem, py::arg("cls"), py::arg("name") = py::str(""));
    return b.build();
}

}  // namespace grammel
