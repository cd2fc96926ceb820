#include "classes.hpp"

namespace tessaly {

py::object instance_method(py::cpp_function fn) {
    PyObject* m = PyInstanceMethod_New(fn.ptr());
    if (!m) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(m);
}

ClassBuilder::ClassBuilder(py::handle module, std::string name, std::string qualname)
    : name_(std::move(name)),
      meta_(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))) {
    ns_["__module__"] = module.attr("__name__");
    ns_["__qualname__"] = py::str(qualname.empty() ? name_ : qualname);
}

ClassBuilder& ClassBuilder::base(py::handle b) {
    bases_.append(b);
    return *this;
}

ClassBuilder& ClassBuilder::meta(py::handle m) {
    meta_ = py::reinterpret_borrow<py::object>(m);
    return *this;
}

ClassBuilder& ClassBuilder::put(const char* name, py::object v) {
    ns_[name] = std::move(v);
    return *this;
}

ClassBuilder& ClassBuilder::alias(const char* name, const char* existing) {
    if (!ns_.contains(existing))
        throw py::key_error(std::string("alias of an unknown name: ") + existing);
    ns_[name] = ns_[existing];
    return *this;
}

ClassBuilder& ClassBuilder::doc(const char* text) {
    ns_["__doc__"] = py::str(text);
    return *this;
}

ClassBuilder& ClassBuilder::keyword(const char* name, py::object v) {
    kw_[name] = std::move(v);
    return *this;
}

py::object ClassBuilder::make_property(py::handle getter, const char* doc) {
    py::object prop = py::module_::import("builtins").attr("property");
    if (doc) return prop(getter, py::none(), py::none(), py::str(doc));
    return prop(getter);
}

py::object ClassBuilder::checked_new(PyObject* made) {
    if (!made) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

py::object ClassBuilder::build() {
    py::tuple bases(bases_);
    return meta_(py::str(name_), bases, ns_, **kw_);
}

}  // namespace tessaly
