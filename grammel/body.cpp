// ScriptIterator: the body of a test, step or named script prepared for
// running. Every walk resolves the body afresh: texts become steps or script
// references, the items after a step's text join that step, and the
// attributes of script objects are written into the test's data scope.
#include "model.hpp"

namespace grammel {

namespace {

bool is_named_script(py::handle obj) {
    return is_script_object(obj) && truthy(obj.attr("_Id"));
}

// The items a walk goes over. A named script given as the body is walked on
// a fresh deep copy of its items, with the scope id of this walk: the shared
// registered script never carries the id of one test for another.
py::object body_items(py::handle script, py::handle scope_uuid) {
    if (!is_named_script(script)) return py::reinterpret_borrow<py::object>(script);
    py::object items = module_attr("copy").attr("deepcopy")(script.attr("_script"));
    if (truthy(scope_uuid)) hand_scope_uuid(items, scope_uuid);
    return items;
}

}  // namespace

void hand_scope_uuid(py::handle items, py::handle scope_uuid) {
    py::object script_meta = module_attr_or_null("MetaScript");
    for (auto item : py::iter(items)) {
        // Script classes are left alone, and so are registered named scripts:
        // one of them serves every test, so a stored id would be another
        // test's (the walk hands the running test's id instead).
        if (script_meta && reinterpret_cast<PyObject*>(Py_TYPE(item.ptr())) == script_meta.ptr())
            continue;
        // A data scope answers every attribute name with a deferred read, so
        // it would "have" the operation; it takes no id.
        if (is_instance_of(item, "SCOPE")) continue;
        if (!PyObject_HasAttrString(item.ptr(), "set_scope_uuid")) continue;
        if (is_script_object(item) && truthy(py::getattr(item, "scope", py::bool_(false))))
            continue;
        item.attr("set_scope_uuid")(scope_uuid);
    }
}

py::list resolve_body(py::handle script, py::handle scope_uuid) {
    py::list result;
    py::object step;  // the open step, null while none is open
    auto join = [&](py::handle x) {
        if (step) {
            PyObject* r = PyNumber_InPlaceAdd(step.ptr(), x.ptr());
            if (!r) throw py::error_already_set();
            step = py::reinterpret_steal<py::object>(r);
        } else {
            result.append(x);
        }
    };
    py::object items = body_items(script, scope_uuid);
    py::object registry = module_attr("_SCRIPT_SCOPE");
    for (auto x : py::iter(items)) {
        if (PyUnicode_Check(x.ptr())) {
            py::object token = module_attr("tokenizer")(x);
            if (registry.contains(token)) {
                join(module_attr("SCRIPT")[token]);
            } else {
                if (step) result.append(step);
                step = module_attr("STEP")[x]();
            }
        } else if (is_script_object(x)) {
            py::object args = x.attr("get_args")();
            if (truthy(args) && truthy(scope_uuid)) {
                py::object scope = module_attr("SCOPE")(scope_uuid);
                for (auto kv : py::reinterpret_borrow<py::dict>(args)) scope[kv.first] = kv.second;
            }
            join(x);
        } else if (is_instance_of(x, "TEST") && !truthy(x.attr("is_sub_test"))) {
            tessaly::raise_builtin(PyExc_TypeError, py::str("Объект не является субтестом"));
        } else {
            join(x);
        }
    }
    if (step) result.append(step);
    return result;
}

static void init_scriptiterator(py::object self, py::object script, py::object scope_uuid) {
    self.attr("_script") = script;
    self.attr("_scope_uuid") = scope_uuid;
    if (truthy(scope_uuid) && !is_named_script(script)) hand_scope_uuid(script, scope_uuid);
}

static auto scriptiterator_get_script(py::object self) {
    return resolve_body(self.attr("_script"), self.attr("_scope_uuid"));
}

static auto scriptiterator_len(py::object self) {
    py::object total = py::int_(1);
    py::int_ one(1);
    for (auto item : self.attr("get_script")())
        total = total + length_or(item, one);
    return py::int_(clamp_weight(total));
}

py::object make_script_iterator(tessaly::ModuleInit& init) {
    return ClassBuilder(init.module, "ScriptIterator")
        .init(&init_scriptiterator, py::arg("self"), py::arg("script"), py::arg("scope_uuid"))
        .method("get_script", &scriptiterator_get_script)
        .method("__len__", &scriptiterator_len)
        .method("__iter__", [](py::object self) { return py::iter(self.attr("get_script")()); })
        .build();
}

}  // namespace grammel
