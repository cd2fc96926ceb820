// BaseDsl and WebDSL: the command protocol that every statement and every
// command of the language answers, with the defaults of a command that does
// not override them, and the source position each one records when built.
#include "language_helpers.hpp"

namespace grammel {

static auto basedsl_new(py::object cls, py::args, py::kwargs) {
    py::object self = py::handle(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).attr("__new__")(cls);
    SourcePosition pos = source_position();
    self.attr("set_file_info")(pos.filename, pos.lineno);
    return self;
}

static void basedsl_set_file_info(py::object self, py::object filename, py::object lineno) {
    self.attr("_lineno") = lineno;
    self.attr("_filename") = filename;
}

static py::object basedsl_call(py::object self, py::object browser) {
    PyErr_SetNone(PyExc_NotImplementedError);
    throw py::error_already_set();
}

void bind_commands(tessaly::ModuleInit& init) {
    ClassBuilder base(init.module, "BaseDsl");
    base.base(module_attr("Lazy"));
    // Every construction, copies included, records where in a test script the
    // command was written; the class's own __init__ then gets the arguments.
    base.staticmethod("__new__", &basedsl_new, py::arg("cls"));
    base.method(
        "set_file_info",
        &basedsl_set_file_info,
        py::arg("self"), py::arg("filename"), py::arg("lineno"));
    base.method("timeout", [](py::object self) { return config_item("WAIT_TIMEOUT"); },
                py::arg("self"));
    base.method("get_data", [](py::object self) { return py::none(); }, py::arg("self"));
    base.method("debug_data", [](py::object self) { return py::list(); }, py::arg("self"));
    base.method("warning_data", [](py::object self) { return py::list(); }, py::arg("self"));
    base.method("message", [](py::object self) { return py::list(); }, py::arg("self"));
    base.property("lineno", [](py::object self) { return read_lineno(self); });
    base.property("filename", [](py::object self) { return self.attr("_filename"); });
    base.method("__call__", &basedsl_call, py::arg("self"), py::arg("browser"));
    base.method("__nonzero__", [](py::object self) { return true; }, py::arg("self"));
    base.alias("__bool__", "__nonzero__");
    py::object base_cls = base.build();
    init.bind("BaseDsl", base_cls);

    ClassBuilder web(init.module, "WebDSL");
    web.base(base_cls);
    web.method("screenshots", [](py::object self) { return py::list(); }, py::arg("self"));
    web.method("__len__", [](py::object self) { return 1; }, py::arg("self"));
    web.method("__repr__", [](py::object self) { return class_name(self); }, py::arg("self"));
    init.bind("WebDSL", web.build());
}

}  // namespace grammel
