// MetaTrigger registers every trigger class under its lower-cased, stripped
// name when the class is defined; BaseTrigger is the base of the extensions,
// TriggerStr the text that names one.
#include "parts.hpp"

namespace trigger {

namespace {

// The two base classes carry these keys and are never registered.
bool is_base_key(py::handle key) {
    return key.equal(py::str("basetrigger")) || key.equal(py::str("triggerstr"));
}

py::object trigger_module() { return py::module_::import("trigger"); }

py::str registry_key(py::handle name) { return name.attr("lower")().attr("strip")(); }

[[noreturn]] void not_found(py::handle name) {
    py::str message = py::str(py::str("Модуль триггера ") + py::str(name) +
                              py::str(" не обнаружен. Проверь каталог расширений ") +
                              py::str(trigger_module().attr("CONFIG").attr("EXT_DIR_PATH")));
    tessaly::raise_error("TestConfigError", message);
}

const char* const HOOK_PARAMS[][5] = {
    {"setup_test", "browser", "test_id", "test_scope", "test_args"},
    {"teardown_test", "browser", "test_id", "test_scope", "test_args"},
    {"setup_step", "browser", "step_id", "test_scope", "step_args"},
    {"teardown_step", "browser", "step_id", "test_scope", "step_args"},
    {"setup_script", "browser", "script_id", "test_scope", "script_args"},
    {"teardown_script", "browser", "script_id", "test_scope", "script_args"},
};

py::object make_meta(ModuleInit& init, py::dict registry) {
    tessaly::ClassBuilder b(init.module, "MetaTrigger");
    b.base(reinterpret_cast<PyObject*>(&PyType_Type));
    b.staticmethod(
        "__new__",
        [registry](py::object cls, py::object name, py::object bases, py::object class_dict,
                   py::kwargs kwargs) {
            py::str key = registry_key(name);
            class_dict["__name__"] = key;
            py::object type_new = py::reinterpret_borrow<py::object>(
                                      reinterpret_cast<PyObject*>(&PyType_Type))
                                      .attr("__new__");
            py::object made = type_new(cls, key, bases, class_dict, **kwargs);
            if (!is_base_key(key)) {
                if (registry.contains(key))
                    tessaly::raise_builtin(
                        PyExc_ValueError,
                        py::str("Триггер с именем %s уже существует").attr("__mod__")(key));
                registry[key] = made;
            }
            return made;
        },
        py::arg("cls"), py::arg("name"), py::arg("bases"), py::arg("class_dict"));
    b.method(
        "has_trigger",
        [registry](py::object cls, py::object name) -> bool {
            if (PyUnicode_Check(name.ptr()))
                return registry.contains(registry_key(name)) || name.equal(py::str(""));
            if (name.is_none()) return true;
            py::object base = trigger_module().attr("BaseTrigger");
            int r = PyObject_IsSubclass(name.ptr(), base.ptr());
            if (r < 0) throw py::error_already_set();
            return r == 1;
        },
        py::arg("cls"), py::arg("name"));
    b.method(
        "get_trigger",
        [registry](py::object cls, py::object name) -> py::object {
            py::object mod = trigger_module();
            py::object base = mod.attr("BaseTrigger");
            int truth = PyObject_IsTrue(name.ptr());
            if (truth < 0) throw py::error_already_set();
            if (!truth) return base();
            if (PyUnicode_Check(name.ptr())) {
                py::str key = registry_key(name);
                if (!registry.contains(key)) not_found(name);
                try {
                    return registry[key]();
                } catch (py::error_already_set& e) {
                    if (e.matches(PyExc_KeyError)) not_found(name);
                    throw;
                }
            }
            if (py::isinstance(name, base)) return name;
            if (py::isinstance(name, mod.attr("MetaTrigger"))) return name();
            tessaly::raise_error("TestConfigError",
                                 py::str(py::str("Неверный тип триггера - ") + py::repr(name)));
        },
        py::arg("cls"), py::arg("name"));
    b.method("get_names", [registry](py::object cls) {
        return py::tuple(registry.attr("keys")());
    });
    b.method("__repr__", [](py::object cls) { return py::str(cls.attr("__name__")); });
    b.alias("__str__", "__repr__");
    return b.build();
}

py::object make_base(ModuleInit& init, py::handle meta) {
    tessaly::ClassBuilder b(init.module, "BaseTrigger");
    b.meta(meta);
    b.init([](py::object self) {});
    for (const auto& hook : HOOK_PARAMS) {
        // Not implemented: the class TriggerNothing itself, without a message.
        b.method(
            hook[0],
            [](py::object self, py::object, py::object, py::object, py::object) {
                PyErr_SetNone(tessaly::error_class("TriggerNothing").ptr());
                throw py::error_already_set();
            },
            py::arg("self"), py::arg(hook[1]), py::arg(hook[2]), py::arg(hook[3]),
            py::arg(hook[4]));
    }
    b.method("close", [](py::object self) {});
    b.method("getCallObject", [](py::object self, py::object method, py::args arg,
                                 py::kwargs args) {
        py::list call_args;
        call_args.append(self);
        call_args.append(method);
        for (py::handle a : arg) call_args.append(a);
        py::object cls = trigger_module().attr("CallTriggerObject");
        PyObject* r = PyObject_Call(cls.ptr(), py::tuple(call_args).ptr(), args.ptr());
        if (!r) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(r);
    }, py::arg("self"), py::arg("method"));
    b.method("__repr__", [](py::object self) {
        return py::str(py::type::of(self).attr("__name__"));
    });
    b.alias("__str__", "__repr__");
    return b.build();
}

py::object make_trigger_str(ModuleInit& init, py::handle meta, py::handle base,
                            py::dict registry) {
    tessaly::ClassBuilder b(init.module, "TriggerStr");
    b.base(reinterpret_cast<PyObject*>(&PyUnicode_Type)).base(base).meta(meta);
    // The live view of the registry: names registered later show in it.
    b.classmethod("keys", [registry](py::object cls) { return registry.attr("keys")(); });
    // The value is made by the text type's construction; nothing to add.
    b.init([](py::object self, py::object data) {}, py::arg("self"), py::arg("data"));
    return b.build();
}

}  // namespace

void bind_registry(ModuleInit& init) {
    py::dict registry = init.module.attr("_TRIGGERS");
    py::object meta = make_meta(init, registry);
    init.bind("MetaTrigger", meta);
    py::object base = make_base(init, meta);
    init.bind("BaseTrigger", base);
    init.bind("TriggerStr", make_trigger_str(init, meta, base, registry));
}

}  // namespace trigger
