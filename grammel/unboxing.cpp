// The runnable copies of a test: one per browser name, times one per
// parameter set, each a new test of a class of its own with a deep copy of
// the body, one browser, no registration and a data scope of its own.
#include <utility>

#include "model.hpp"
#include "run_list.hpp"

namespace grammel {

namespace {

// id(obj), as the copy module keys its memo.
py::object builtin_id(py::handle obj) {
    PyObject* id = PyLong_FromVoidPtr(obj.ptr());
    if (!id) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(id);
}

// A step's copy may keep the actions of the step it was made from. The
// copies of one test run at the same time in different workers and every
// command keeps its last result on itself, so each copied step gets copies
// of its actions as well. The copy module's memo lists every original it
// copied (its keep-alive list); the list grows while this walk copies more.
void unshare_step_actions(py::dict memo) {
    py::object copy = module_attr("copy");
    py::object kept = memo.attr("get")(builtin_id(memo));
    if (!PyList_Check(kept.ptr())) return;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(kept.ptr()); ++i) {
        py::object original = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(kept.ptr(), i));
        if (!is_step_object(original)) continue;
        py::object made = memo.attr("get")(builtin_id(original));
        if (made.is_none() || made.is(original) || !is_step_object(made)) continue;
        py::object actions = made.attr("_script");
        if (!PyList_Check(actions.ptr())) continue;
        py::set own;
        for (auto act : original.attr("_script")) own.add(builtin_id(act));
        for (Py_ssize_t j = 0; j < PyList_GET_SIZE(actions.ptr()); ++j) {
            py::object act = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(actions.ptr(), j));
            if (!own.contains(builtin_id(act))) continue;
            py::object fresh = copy.attr("deepcopy")(act, memo);
            if (PyList_SetItem(actions.ptr(), j, fresh.release().ptr()) < 0)
                throw py::error_already_set();
        }
    }
}

// The items of a fresh deep copy of the test's body, as its walk gives them.
// The walk writes script attributes into the scope its body carries, which
// is the expanded test's; the copy's own walk writes them later, so this one
// goes without a scope.
py::tuple copied_body(py::handle test) {
    py::object walker = test.attr("_script");
    py::object copy = module_attr("copy");
    py::dict memo;
    // A body walker of this module over plain items: its items are all that
    // a copy of it carries on to the walk, so they alone are copied.
    if (Py_TYPE(walker.ptr()) == reinterpret_cast<PyTypeObject*>(module_attr("ScriptIterator").ptr())) {
        py::object items = walker.attr("_script");
        if (PyTuple_Check(items.ptr()) || PyList_Check(items.ptr())) {
            py::object copied = copy.attr("deepcopy")(items, memo);
            unshare_step_actions(memo);
            return py::tuple(resolve_body(copied, py::none()));
        }
    }
    py::object body = copy.attr("deepcopy")(walker, memo);
    unshare_step_actions(memo);
    if (tessaly::has_attr(body, "_scope_uuid")) body.attr("_scope_uuid") = py::none();
    py::list items;
    for (auto item : py::iter(body)) items.append(item);
    return py::tuple(items);
}

py::object make_copy(py::handle test, py::handle class_dict, py::handle browser_name) {
    py::dict args = copy_args(test);
    args["browser"] = browser_name;
    args["no_scope"] = py::bool_(true);
    py::object cls = module_attr("Tessaly")(test.attr("title"), py::tuple(), class_dict);
    py::object made = cls(*copied_body(test), **args);
    made.attr("set_file_info")(test.attr("filename"), test.attr("lineno"));
    return made;
}

// A parameter set is a pair (positional values, keyword values).
std::pair<py::tuple, py::dict> split_parameter_set(py::handle set) {
    py::tuple parts = py::reinterpret_steal<py::tuple>(PySequence_Tuple(set.ptr()));
    if (!parts) throw py::error_already_set();
    if (py::len(parts) != 2)
        throw py::value_error("a parameter set is a pair of positional and keyword values");
    return {py::tuple(parts[0]), py::dict(parts[1])};
}

py::list unboxing(py::object self) {
    bool no_scope = tessaly::truth(self.attr("no_scope"));
    py::object browsers;
    if (!no_scope) browsers = self.attr("browser");
    bool with_sets = py::len(self.attr("_parameter")) > 0;
    py::list result;
    if (!with_sets && (no_scope || py::len(browsers) <= 1)) {
        result.append(self);
        return result;
    }
    if (!browsers) browsers = self.attr("browser");
    // The set has no order of its own; sorted names give the same copies in
    // the same order on every run.
    py::list names = py::reinterpret_steal<py::list>(PySequence_List(browsers.ptr()));
    if (!names || PyList_Sort(names.ptr()) < 0) throw py::error_already_set();

    py::dict class_dict = copy_namespace(module_attr("TEST"));
    class_dict["is_sub_test"] = self.attr("is_sub_test");
    for (auto name : py::iter(names)) {
        if (!with_sets) {
            result.append(make_copy(self, class_dict, name));
            continue;
        }
        py::list sets = py::reinterpret_steal<py::list>(PySequence_List(self.attr("_parameter").ptr()));
        if (!sets) throw py::error_already_set();
        for (auto set : py::iter(sets)) {
            auto [positional, keywords] = split_parameter_set(set);
            py::object made = make_copy(self, class_dict, name);
            made(*positional, **keywords);
            py::object scope = made.attr("scope");
            for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(py::len(positional)); ++i)
                scope[py::int_(i)] = positional[i];
            for (auto kv : tessaly::dict_items(keywords)) scope[kv.first] = kv.second;
            result.append(made);
        }
    }
    return result;
}

}  // namespace

void add_unboxing(ClassBuilder& test) {
    test.method("unboxing", &unboxing, py::arg("self"));
}

}  // namespace grammel
