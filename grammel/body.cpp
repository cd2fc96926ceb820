// ScriptIterator: the body of a test, step or named script prepared for
// running. Every walk resolves the body afresh: texts become steps or script
// references, the items after a step's text join that step, and the
// attributes of script objects are written into the test's data scope.
#include <memory>
#include <vector>

#include "model.hpp"

namespace grammel {

namespace {

bool is_named_script(py::handle obj) {
    return is_script_object(obj) && tessaly::truth(obj.attr("_Id"));
}

// The items a walk goes over. A named script given as the body is walked on
// a fresh deep copy of its items, with the scope id of this walk: the shared
// registered script never carries the id of one test for another.
py::object body_items(py::handle script, py::handle scope_uuid) {
    if (!is_named_script(script)) return py::reinterpret_borrow<py::object>(script);
    py::object items = module_attr("copy").attr("deepcopy")(script.attr("_script"));
    if (tessaly::truth(scope_uuid)) hand_scope_uuid(items, scope_uuid);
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
        // The operation is a method: looked up on the class, so an object
        // that refuses unknown names (a frame pointer) is simply without it.
        if (!tessaly::has_attr(py::type::handle_of(item), "set_scope_uuid")) continue;
        if (is_script_object(item) && tessaly::truth(tessaly::attr_or(item, "scope", py::bool_(false))))
            continue;
        item.attr("set_scope_uuid")(scope_uuid);
    }
}

namespace {

// A module name looked up once per walk, on first use.
class NameOnce {
public:
    explicit NameOnce(const char* name) : name_(name) {}
    py::object& get() {
        if (!value_) value_ = module_attr(name_);
        return value_;
    }

private:
    const char* name_;
    py::object value_;
};

// One pass over a body's items, the walk that both resolution and weighing
// make: a text naming a registered script joins as that script's class, a
// script item writes its attributes into the data scope, a named test is
// refused; every other text is handed to `open_step` (which opens a step),
// every other item to `join` (the open step's or the walk's own).
template <class OpenStep, class Join>
void walk_body(py::handle items, py::handle scope_uuid, OpenStep&& open_step, Join&& join) {
    py::object registry = module_attr("_SCRIPT_SCOPE");
    NameOnce tokenizer("tokenizer"), script_class("SCRIPT");
    for (auto x : py::iter(items)) {
        if (PyUnicode_Check(x.ptr())) {
            py::object token = tokenizer.get()(x);
            if (registry.contains(token)) join(script_class.get()[token]);
            else open_step(x);
        } else if (is_script_object(x)) {
            py::object args = x.attr("get_args")();
            if (tessaly::truth(args) && tessaly::truth(scope_uuid)) {
                py::object scope = module_attr("SCOPE")(scope_uuid);
                for (auto kv : tessaly::dict_items(args)) scope[kv.first] = kv.second;
            }
            join(x);
        } else if (is_instance_of(x, "TEST") && !tessaly::truth(x.attr("is_sub_test"))) {
            tessaly::raise_builtin(PyExc_TypeError, py::str("Объект не является субтестом"));
        } else {
            join(x);
        }
    }
}

}  // namespace

py::list resolve_body(py::handle script, py::handle scope_uuid) {
    py::list result;
    py::object step;  // the open step, null while none is open
    NameOnce step_class("STEP");
    auto open_step = [&](py::handle text) {
        if (step) result.append(step);
        step = step_class.get()[text]();
    };
    auto join = [&](py::handle x) {
        if (step) {
            PyObject* r = PyNumber_InPlaceAdd(step.ptr(), x.ptr());
            if (!r) throw py::error_already_set();
            step = py::reinterpret_steal<py::object>(r);
        } else {
            result.append(x);
        }
    };
    walk_body(body_items(script, scope_uuid), scope_uuid, open_step, join);
    if (step) result.append(step);
    return result;
}

static void init_scriptiterator(py::object self, py::object script, py::object scope_uuid) {
    self.attr("_script") = script;
    self.attr("_scope_uuid") = scope_uuid;
    if (tessaly::truth(scope_uuid) && !is_named_script(script)) hand_scope_uuid(script, scope_uuid);
}

static auto scriptiterator_get_script(py::object self) {
    return resolve_body(self.attr("_script"), self.attr("_scope_uuid"));
}

namespace {

Py_ssize_t saturated_sum(Py_ssize_t a, Py_ssize_t b) {
    return a > PY_SSIZE_T_MAX - b ? PY_SSIZE_T_MAX : a + b;
}

// len(item), or `fallback` when the item has no length (TypeError).
Py_ssize_t size_or(py::handle item, Py_ssize_t fallback) {
    Py_ssize_t n = PyObject_Length(item.ptr());
    if (n >= 0) return n;
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    return fallback;
}

// One entry of a walked body: an item as the walk gives it, or the items of
// a step that a text opened (the step itself is not made).
struct WalkedEntry {
    py::object item;
    std::unique_ptr<py::list> step_items;
};

Py_ssize_t entries_weight(const std::vector<WalkedEntry>& entries, Py_ssize_t fallback);

// What resolve_body gives, with the steps that texts open left unmade: a
// weight needs only the items such a step holds, and making a step class and
// an identifier for every text of every test is most of a run list's cost.
// Everything else happens as in the walk (script references, scope writes,
// the sub-test check), in the same order.
std::vector<WalkedEntry> walk_entries(py::handle items, py::handle scope_uuid) {
    std::vector<WalkedEntry> out;
    py::list* step = nullptr;  // the open step's items
    auto open_step = [&](py::handle) {
        out.push_back(WalkedEntry{py::object(), std::make_unique<py::list>()});
        step = out.back().step_items.get();
    };
    auto join = [&](py::handle x) {
        if (step) step->append(x);
        else out.push_back(WalkedEntry{py::reinterpret_borrow<py::object>(x), nullptr});
    };
    walk_body(items, scope_uuid, open_step, join);
    return out;
}

// A step's weight: the sum of its walked items' lengths, 0 for an item
// without one, at most the largest size.
Py_ssize_t step_items_weight(py::handle items) {
    tessaly::RecursionGuard guard(" in a step's weight");
    return entries_weight(walk_entries(items, py::none()), 0);
}

Py_ssize_t entries_weight(const std::vector<WalkedEntry>& entries, Py_ssize_t fallback) {
    Py_ssize_t total = 0;
    for (const WalkedEntry& e : entries) {
        Py_ssize_t w = e.step_items ? step_items_weight(*e.step_items) : size_or(e.item, fallback);
        total = saturated_sum(total, w);
    }
    return total;
}

Py_ssize_t walked_weight(py::handle script, py::handle scope_uuid, Py_ssize_t fallback) {
    return entries_weight(walk_entries(script, scope_uuid), fallback);
}

}  // namespace

Py_ssize_t walker_weight(py::handle walker, Py_ssize_t fallback) {
    py::object script = walker.attr("_script");
    if (!is_named_script(script)) return walked_weight(script, walker.attr("_scope_uuid"), fallback);
    // A named script as the body is walked on a copy: that walk is the
    // walker's own.
    Py_ssize_t total = 0;
    for (auto item : walker.attr("get_script")()) total = saturated_sum(total, size_or(item, fallback));
    return total;
}

// 1 for the body itself plus every walked item's length (1 for an item
// without one).
py::object script_iterator_weight(py::object self) {
    return py::int_(saturated_sum(walker_weight(self, 1), 1));
}

py::object make_script_iterator(tessaly::ModuleInit& init) {
    return ClassBuilder(init.module, "ScriptIterator")
        .init(&init_scriptiterator, py::arg("self"), py::arg("script"), py::arg("scope_uuid"))
        .method("get_script", &scriptiterator_get_script)
        .method("__len__", &script_iterator_weight)
        .method("__iter__", [](py::object self) { return py::iter(self.attr("get_script")()); })
        .build();
}

}  // namespace grammel
