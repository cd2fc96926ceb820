#include "model.hpp"

namespace grammel {

py::object lower_strip(py::handle key) {
    return py::str(key).attr("lower")().attr("strip")();
}

py::dict normalised_keywords(py::handle kwargs) {
    py::dict out;
    for (auto kv : py::reinterpret_borrow<py::dict>(kwargs)) out[lower_strip(kv.first)] = kv.second;
    return out;
}

py::str new_uuid() { return py::str(module_attr("uuid").attr("uuid4")()); }

py::dict copy_namespace(py::handle cls) {
    py::dict ns;
    py::object items = cls.attr("__dict__").attr("items")();
    for (auto item : items) {
        py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
        py::object key = kv[0];
        if (key.equal(py::str("__dict__")) || key.equal(py::str("__weakref__"))) continue;
        ns[key] = kv[1];
    }
    return ns;
}

py::object type_new(py::handle meta, py::handle name, py::handle bases, py::handle ns) {
    py::handle type(reinterpret_cast<PyObject*>(&PyType_Type));
    return type.attr("__new__")(meta, name, bases, ns);
}

py::object bare_instance(py::handle cls) {
    py::handle object(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
    return object.attr("__new__")(cls);
}

py::object length_or(py::handle item, py::handle fallback) {
    Py_ssize_t n = PyObject_Length(item.ptr());
    if (n < 0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        return py::reinterpret_borrow<py::object>(fallback);
    }
    return py::int_(n);
}

py::dict copy_args(py::handle self) {
    PyObject* d = PyDict_Copy(py::dict(self.attr("_args")).ptr());
    if (!d) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(d);
}

py::object fatality_of(py::handle self) {
    py::dict a = self.attr("_args");
    if (a.contains("fatality")) return py::bool_(truthy(a["fatality"]));
    return config().attr("TEST_FATALITY");
}

static void model_set_file_info(py::object self, py::object filename, py::object lineno) {
    self.attr("_lineno") = lineno;
    self.attr("_filename") = filename;
}

void add_source_position(ClassBuilder& b) {
    b.method("set_file_info",
             &model_set_file_info,
             py::arg("self"), py::arg("filename"), py::arg("lineno"))
        .property("lineno", [](py::object self) { return self.attr("_lineno"); })
        .property("filename", [](py::object self) { return self.attr("_filename"); });
}

py::object percent(const char* fmt, py::handle value) { return tessaly::percent(py::str(fmt), value); }

py::object make_warning(py::handle text) { return module_attr("WARNING")(text); }

namespace {
bool type_made_by(py::handle obj, const char* meta_name) {
    py::object meta = module_attr_or_null(meta_name);
    if (!meta) return false;
    return tessaly::is_instance(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())), meta);
}
}  // namespace

bool is_script_object(py::handle obj) {
    return is_instance_of(obj, "SCRIPT") || type_made_by(obj, "MetaScript");
}
bool is_step_object(py::handle obj) { return type_made_by(obj, "MetaStep"); }
bool is_test_object(py::handle obj) { return type_made_by(obj, "Tessaly"); }

}  // namespace grammel
