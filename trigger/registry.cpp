// MetaTrigger registers every trigger class under its lower-cased, stripped
// name when the class is defined; BaseTrigger is the base of the extensions,
// TriggerStr the text that names one.
#include "trigger.hpp"

namespace trigger {

namespace {

// Turns a trigger given as text, class, instance or nothing into a trigger object, and creates the
// classes this rests on. The metaclass carries the check and the lookup, so they are called on the
// trigger classes themselves. Lookups by text fold the name first, so " MyHook " finds "myhook" in
// _TRIGGERS. The base class supplies hooks that raise TriggerNothing until an extension overrides
// them, and wraps a hook call for later running.
py::object registry_key(py::handle name) { return name.attr("lower")().attr("strip")(); }

[[noreturn]] void not_found(const Globals& g, py::handle name) {
    py::str message = py::str(py::str("Модуль триггера ") + tessaly::str_of(name) +
                              py::str(" не обнаружен. Проверь каталог расширений ") +
                              tessaly::str_of(g["CONFIG"].attr("EXT_DIR_PATH")));
    tessaly::raise_error(g, "TestConfigError", message);
}

// Each row is a hook's name and its four parameter names after self, which callers may use as
// keywords. Every row must be full, since make_base reads all five entries.
const char* const HOOK_PARAMS[][5] = {
    {"setup_test", "browser", "test_id", "test_scope", "test_args"},
    {"teardown_test", "browser", "test_id", "test_scope", "test_args"},
    {"setup_step", "browser", "step_id", "test_scope", "step_args"},
    {"teardown_step", "browser", "step_id", "test_scope", "step_args"},
    {"setup_script", "browser", "script_id", "test_scope", "script_args"},
    {"teardown_script", "browser", "script_id", "test_scope", "script_args"},
};

// An empty text and None pass because get_trigger answers both with a plain BaseTrigger. Only a
// text exactly empty does: blanks alone are looked up like any other name.
bool has_trigger(const Globals& g, py::object name) {
    if (PyUnicode_Check(name.ptr()))
        return tessaly::contains(g["_TRIGGERS"], registry_key(name)) || name.equal(py::str(""));
    if (name.is_none()) return true;
    return tessaly::is_subclass(name, g["BaseTrigger"]);
}

py::object get_trigger(const Globals& g, py::object name) {
    py::object base = g["BaseTrigger"];
    if (!tessaly::truth(name)) return base();
    // Text is tested before instances: a TriggerStr is both a text and a BaseTrigger, and would
    // otherwise be returned itself instead of the trigger it names.
    if (PyUnicode_Check(name.ptr())) {
        py::object key = registry_key(name);
        py::object registry = g["_TRIGGERS"];
        if (!tessaly::contains(registry, key)) not_found(g, name);
        try {
            // Registered classes are created without arguments, so an extension's __init__ must
            // not require them.
            return registry[key]();
        } catch (py::error_already_set& e) {
            if (e.matches(PyExc_KeyError)) not_found(g, name);
            throw;
        }
    }
    // An instance is handed back as the same object, while a class, being an instance of
    // MetaTrigger, is created anew.
    if (tessaly::is_instance(name, base)) return name;
    if (tessaly::is_instance(name, g["MetaTrigger"])) return name();
    tessaly::raise_error(g, "TestConfigError",
                         py::str(py::str("Неверный тип триггера - ") + py::repr(name)));
}

py::object make_meta(ModuleInit& init, const Globals& g) {
    tessaly::RegistryMeta meta(init, "MetaTrigger");
    meta.registry("_TRIGGERS", "Триггер с именем %s уже существует")
        .unregistered({"basetrigger", "triggerstr"})
        .names("get_names");
    meta.builder().method(
        "has_trigger", [g](py::object cls, py::object name) { return has_trigger(g, name); },
        py::arg("cls"), py::arg("name"));
    meta.builder().method(
        "get_trigger", [g](py::object cls, py::object name) { return get_trigger(g, name); },
        py::arg("cls"), py::arg("name"));
    return meta.build();
}

// Not implemented: the class TriggerNothing itself, without a message.
void hook_not_implemented(const Globals& g) {
    // The error must be set first: error_already_set picks up the pending one.
    PyErr_SetNone(g["TriggerNothing"].ptr());
    throw py::error_already_set();
}

// Unlike the hooks, close does not raise by default, so an extension with nothing to release can
// leave it out.
void close_trigger(py::object self) {}

// Builds CallTriggerObject(self, method, *arg, **args) without running the hook. The constructor
// looks the method up at once, so an unknown name fails here and not when the action runs.
py::object get_call_object(const Globals& g, py::object self, py::object method, py::args arg,
                           py::kwargs args) {
    py::list call_args;
    call_args.append(self);
    call_args.append(method);
    for (py::handle a : arg) call_args.append(a);
    py::object cls = g["CallTriggerObject"];
    return tessaly::steal(PyObject_Call(cls.ptr(), py::tuple(call_args).ptr(), args.ptr()));
}

// Uses the object's actual class, so an extension shows its own name without overriding anything.
py::str class_name_of(py::object self) { return tessaly::str_of(py::type::of(self).attr("__name__")); }

py::object make_base(ModuleInit& init, const Globals& g, py::handle meta) {
    tessaly::ClassBuilder b(init.module, "BaseTrigger");
    b.meta(meta);
    b.init([](py::object self) {});
    for (const auto& hook : HOOK_PARAMS)
        b.method(
            hook[0],
            [g](py::object, py::object, py::object, py::object, py::object) {
                hook_not_implemented(g);
            },
            py::arg("self"), py::arg(hook[1]), py::arg(hook[2]), py::arg(hook[3]),
            py::arg(hook[4]));
    b.method("close", &close_trigger);
    b.method(
        "getCallObject",
        [g](py::object self, py::object method, py::args arg, py::kwargs args) {
            return get_call_object(g, self, method, arg, args);
        },
        py::arg("self"), py::arg("method"));
    b.method("__repr__", &class_name_of);
    b.alias("__str__", "__repr__");
    return b.build();
}

// The value is made by the text type's construction; nothing to add.
void init_trigger_str(py::object self, py::object data) {}

py::object make_trigger_str(ModuleInit& init, const Globals& g, py::handle meta, py::handle base) {
    tessaly::ClassBuilder b(init.module, "TriggerStr");
    // The text type is listed ahead of BaseTrigger, whose __str__ gives the class name and not the
    // text.
    b.base(reinterpret_cast<PyObject*>(&PyUnicode_Type)).base(base).meta(meta);
    // The live view of the registry: names registered later show in it.
    b.classmethod("keys", [g](py::object cls) { return g["_TRIGGERS"].attr("keys")(); });
    // BaseTrigger's __init__ takes self alone, so the text argument needs one that accepts it.
    b.init(&init_trigger_str, py::arg("self"), py::arg("data"));
    return b.build();
}

}  // namespace

// The order matters: both classes are made with the metaclass, and TriggerStr also derives from
// BaseTrigger. The metaclass methods look up BaseTrigger and _TRIGGERS when called, so they can be
// defined before BaseTrigger is bound.
void bind_registry(ModuleInit& init) {
    Globals g = Globals::of(init.module);
    py::object meta = make_meta(init, g);
    init.bind("MetaTrigger", meta);
    py::object base = make_base(init, g, meta);
    init.bind("BaseTrigger", base);
    init.bind("TriggerStr", make_trigger_str(init, g, meta, base));
}

}  // namespace trigger
