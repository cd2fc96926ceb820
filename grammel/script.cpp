// Scripts: MetaScript and SCRIPT. SCRIPT['token'](...) builds the one named
// script of a token and registers it; SCRIPT(...) is an anonymous script, a
// list of tokens that names registered scripts.
#include "model.hpp"
#include "parts.hpp"
#include "position.hpp"

namespace grammel {

namespace {

// The dictionary passed in is used directly, so `_Id`, `__name__` and `scope` are written into the
// caller's own object. For `class Login(SCRIPT)` at module level, token and `__qualname__` are
// both "Login" and `_Id` becomes empty; for the same class inside a function `f`, the qualified
// name is "f.<locals>.Login" and `_Id` is "Login".
py::object script_meta_new(py::object meta, py::object token, py::object bases, py::object class_dict) {
    // The type constructor refuses a namespace that is no dictionary.
    if (!PyDict_Check(class_dict.ptr())) return type_new(meta, token, bases, class_dict);
    py::dict ns = py::reinterpret_borrow<py::dict>(class_dict);
    py::object qualname = ns.contains("__qualname__") ? py::object(ns["__qualname__"])
                          : ns.contains("__name__")   ? py::object(ns["__name__"])
                                                      : py::str("");
    // A class statement at module level records its own name as qualified
    // name, so SCRIPT and its top-level subclasses carry no token.
    ns["_Id"] = tessaly::compare(token, qualname, Py_EQ) ? py::object(py::str("")) : token;
    // The name must also stand in the namespace, because an instance does not see the `__name__`
    // that Python keeps on its type.
    ns["__name__"] = token;
    // A `scope` already present wins: script_meta_getitem sets it to true so that script_new
    // registers the instance. Other classes get false and stay out of the registry.
    if (!ns.contains("scope")) ns["scope"] = py::bool_(false);
    return type_new(meta, token, bases, ns);
}

// Each indexing makes a new class with no bases that carries a copy of SCRIPT's namespace, so it
// is not a subclass of SCRIPT. `SCRIPT['Log In']` has the token "login"; a token that is empty
// once blanks and quotes are gone raises ValueError. Indexing registers nothing, only calling the
// resulting class does.
py::object script_meta_getitem(py::object cls, py::object token) {
    py::dict ns = copy_namespace(module_attr("SCRIPT"));
    ns["scope"] = py::bool_(true);
    return module_attr("MetaScript")(module_attr("tokenizer")(token), py::tuple(), ns);
}

// Registration happens here, before script_init has given the instance its body. It needs both a
// true `scope` and at least one positional argument, so `SCRIPT['login']()` leaves no entry and
// the token stays free.
py::object script_new(py::object cls, py::args arg, py::kwargs kwargs) {
    SourcePosition pos = source_position(EmptySetting::any_file);
    py::object self = bare_instance(cls);
    // The position is stored before the uniqueness check because the error message reads
    // `filename` and `lineno` back from the instance.
    self.attr("set_file_info")(pos.filename, pos.lineno);
    if (tessaly::truth(cls.attr("scope")) && py::len(arg) > 0) {
        py::object id = cls.attr("_Id");
        py::dict registry = module_dict("_SCRIPT_SCOPE");
        // The check has to come before the assignment: bodies refer to a script by its token
        // alone, and a second one would silently replace the first for all of them.
        if (registry.contains(id)) {
            py::object message = py::str("Идентификатор ") + py::str(id) +
                                 py::str(" не уникален\n файл: ") + py::str(self.attr("filename")) +
                                 py::str(" строка: ") + py::str(self.attr("lineno"));
            raise_error("TestConfigError", message);
        }
        registry[id] = self;
    }
    return self;
}

void script_init(py::object self, py::args arg, py::kwargs kwargs) {
    py::dict a = normalised_keywords(kwargs);
    self.attr("_args") = a;
    self.attr("_scope_uuid") = py::none();
    // Without an `_Id` the arguments are names, not actions: `SCRIPT('Log In', 'pay')` stores
    // ("login", "pay"). They are not looked up here, so the scripts they name may be registered
    // later.
    if (!tessaly::truth(self.attr("_Id"))) {
        py::list tokens;
        py::object tokenizer = module_attr("tokenizer");
        for (auto item : arg) tokens.append(tokenizer(item));
        self.attr("_script") = py::tuple(tokens);
        return;
    }
    py::list unknown;
    for (auto kv : tessaly::dict_items(a))
        if (!tessaly::compare(kv.first, py::str("fatality"), Py_EQ)) unknown.append(kv.first);
    py::list body;
    // The warning is put at the head of the body as an ordinary item, so it is iterated before the
    // actions and its length counts in script_weight.
    if (py::len(unknown))
        body.append(make_warning(py::str("Неизвестные атрибуты сценария: ") +
                                 py::str(",").attr("join")(unknown)));
    for (auto item : arg) body.append(item);
    self.attr("_script") = py::tuple(body);
}

// Tells the two kinds of script apart by their `Id`: script_id returns text for a named script and
// the tuple of tokens for an anonymous one.
bool is_sequence_id(py::handle id) { return PyTuple_Check(id.ptr()) || PyList_Check(id.ptr()); }

py::object script_id(py::object self) {
    py::object id = self.attr("_Id");
    if (tessaly::truth(id)) return module_attr("tokenizer")(id);
    return self.attr("_script");
}

// An empty body weighs 1. A named script sums the lengths of its items; an anonymous one sums the
// lengths of the scripts its tokens name, so tokens whose scripts weigh 2 and 3 give 5 before
// clamping. The registry is read on every call, so the result follows later registrations.
py::object script_weight(py::object self) {
    py::tuple body = self.attr("_script");
    if (py::len(body) == 0) return py::int_(1);
    py::object total = py::int_(0);
    try {
        if (is_sequence_id(self.attr("Id"))) {
            py::dict registry = module_dict("_SCRIPT_SCOPE");
            for (auto token : body) {
                // The lookup goes through PyObject_GetItem so that a missing token raises KeyError
                // with the token as its value, which the handler below puts into the message. The
                // call returns a new reference, hence the steal further down.
                PyObject* found = PyObject_GetItem(registry.ptr(), token.ptr());
                if (!found) throw py::error_already_set();
                total = total + py::int_(py::len(py::reinterpret_steal<py::object>(found)));
            }
        } else {
            for (auto item : body) total = total + py::int_(py::len(item));
        }
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_KeyError)) throw;
        py::object message = py::str("Не обнаружен SCRIPT с идентификатором \"") +
                             py::str(e.value()) + py::str("\"\n file://") +
                             py::str(self.attr("filename")) + py::str(" строка:") +
                             py::str(self.attr("lineno"));
        raise_error("TestConfigError", message);
    }
    return py::int_(clamp_weight(total));
}

py::object script_iter(py::object self) {
    if (!tessaly::truth(self.attr("_Id"))) return py::iter(self.attr("_script"));
    // The registered script is shared by the bodies that name it, so each iteration walks its own
    // deep copy and whatever a run changes on the actions stays out of the registered body. The
    // scope uuid is handed over at this moment, so set_scope_uuid has to be called before
    // iterating.
    py::object body = module_attr("copy").attr("deepcopy")(self.attr("_script"));
    return py::iter(module_attr("ScriptIterator")(body, self.attr("_scope_uuid")));
}

// One registered named script serves every body that names it, so its copy
// is itself; an anonymous script becomes a new one of the same tokens.
py::object script_copy(py::object self, py::args, py::kwargs) {
    // `__deepcopy__` is an alias of this function, and the unused arguments take up the memo that
    // Python's copy module passes.
    if (tessaly::truth(self.get_type().attr("scope"))) return self;
    py::dict a = self.attr("_args");
    // The tokens pass through the tokenizer a second time, which leaves an already tokenised text
    // unchanged. The new script starts without a scope uuid.
    return module_attr("SCRIPT")(*py::tuple(self.attr("_script")), **a);
}

py::str script_str(py::object self) {
    py::object id = self.attr("Id");
    if (is_sequence_id(id)) return py::str(", ").attr("join")(id);
    return py::str(id);
}

}  // namespace

// The name is only turned into text, not tokenised: with "login" registered, "Log In" is not
// found. metascript_get_script looks up the same way and raises KeyError for an unknown name.
static auto metascript_has_script(py::object cls, py::object name) {
    return module_dict("_SCRIPT_SCOPE").contains(py::str(name));
}

static py::object metascript_get_script(py::object cls, py::object name) {
    py::dict registry = module_dict("_SCRIPT_SCOPE");
    py::str key(name);
    PyObject* found = PyObject_GetItem(registry.ptr(), key.ptr());
    if (!found) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(found);
}

// The metaclass has to be built first, since SCRIPT is created with it; its `__getitem__` is what
// makes `SCRIPT['token']` work on the class itself.
void bind_scripts(tessaly::ModuleInit& init) {
    py::object meta =
        ClassBuilder(init.module, "MetaScript")
            .base(reinterpret_cast<PyObject*>(&PyType_Type))
            .staticmethod("__new__", &script_meta_new, py::arg("cls"), py::arg("token"),
                          py::arg("bases"), py::arg("class_dict"))
            .method("has_script", &metascript_has_script, py::arg("cls"), py::arg("name"))
            .method("get_script", &metascript_get_script, py::arg("cls"), py::arg("name"))
            .method("get_names",
                    [](py::object cls) { return py::tuple(module_attr("_SCRIPT_SCOPE")); })
            .method("__getitem__", &script_meta_getitem, py::arg("cls"), py::arg("token"))
            .method("__str__", [](py::object cls) { return py::str(cls.attr("__name__")); })
            .build();
    init.bind("MetaScript", meta);

    ClassBuilder b(init.module, "SCRIPT");
    b.meta(meta)
            .staticmethod("__new__", &script_new)
            .init(&script_init)
            .method("set_scope_uuid",
                    [](py::object self, py::object scope_uuid) { self.attr("_scope_uuid") = scope_uuid; },
                    py::arg("self"), py::arg("scope_uuid"))
            .method("get_args", [](py::object self) { return copy_args(self); })
            .method("__iter__", &script_iter)
            .method("__copy__", &script_copy)
            .alias("__deepcopy__", "__copy__")
            .method("__nonzero__", [](py::object self) { return tessaly::truth(self.attr("Id")); })
            .alias("__bool__", "__nonzero__")
            .method("__len__", &script_weight)
            .method("__str__", &script_str)
            .method("__repr__", [](py::object self) { return percent("SCRIPT: <%s>", py::str(self)); })
            .property("Id", &script_id)
            .property("fatality", [](py::object self) { return fatality_of(self); })
            .property("scope_uuid", [](py::object self) { return self.attr("_scope_uuid"); });
    add_source_position(b);
    init.bind("SCRIPT", b.build());
}

}  // namespace grammel
