// The walks of a test: the body walk hands texts and steps to the step walk,
// sub-tests to the sub-test walk and everything else to the item walk, which
// runs the plans of LOOP, IF and WHILE, expands scripts between their hooks
// and yields the remaining items as actions. Every walk is lazy: an action
// is worked out only when the previous one has been recorded and reported.
// Walks call one another through the engine's attributes, so a subclass
// can replace one.
#include "walk.hpp"

namespace engine {

namespace ef = engine_field;

namespace {

py::object hook(py::handle self, const char* name, py::object id, py::object scope,
                py::object args) {
    return self.attr(ef::trigger).attr("getCallObject")(py::str(name), self.attr(ef::browser),
                                                        id, scope, args);
}

// The next item of an iterator; a null object at its end.
py::object next_of(py::handle it) {
    PyObject* item = PyIter_Next(it.ptr());
    if (item) return py::reinterpret_steal<py::object>(item);
    if (PyErr_Occurred()) throw py::error_already_set();
    return py::object();
}

bool is_step(const Globals& g, py::handle x) {
    if (is_instance(x, g["STEP"])) return true;
    PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(x.ptr()));
    return reinterpret_cast<PyObject*>(Py_TYPE(cls)) == g["MetaStep"].ptr();
}

// A NothingError caught around a plan's call or condition: the unset value
// it carries, or a null object when `body` ended normally.
py::object unset_of(const Globals& g, const std::function<void()>& body) {
    try {
        body();
    } catch (py::error_already_set& e) {
        if (!e.matches(g["NothingError"])) throw;
        return e.value().attr("get_nothing")();
    }
    return py::object();
}

// ---- the body walk ----

Walk body_walk(Globals g, py::handle self, py::handle container, py::handle id,
               py::handle fatal, bool start) {
    if (start) {
        py::object test = self.attr(ef::test);
        WALK_YIELD(hook(self, "setup_test", test.attr("uuid"), test.attr("scope"),
                            test.attr("get_args")()));
    }
    py::object it = py::iter(container);
    py::object pending;  // a text met while the items of the text before it were taken
    while (true) {
        py::object item = pending ? std::exchange(pending, py::object()) : next_of(it);
        if (!item) co_return;
        if (halted(g, self)) co_return;
        if (PyUnicode_Check(item.ptr())) {
            // A text in a plain collection opens a step holding the items
            // after it, up to the next text; they are walked once, as that
            // step's body.
            py::list items;
            while (py::object x = next_of(it)) {
                if (PyUnicode_Check(x.ptr())) {
                    pending = x;
                    break;
                }
                items.append(x);
            }
            py::object step = g["STEP"][item](*items);
            WALK_DELEGATE(self.attr("resolv_step")(step, id, container, fatal));
        } else if (is_step(g, item)) {
            WALK_DELEGATE(self.attr("resolv_step")(item, id, container, fatal));
        } else if (is_instance(item, g["TEST"])) {
            WALK_DELEGATE(self.attr("resolv_sub_test")(item, container));
        } else {
            WALK_DELEGATE(self.attr("resolv_scr")(item, id, container, fatal));
        }
    }
}

// ---- steps ----

py::object step_record(const Globals& g, py::handle self) {
    py::object step = self.attr(ef::step);
    return g["ReportData"](step, self.attr(ef::browser), self.attr(ef::test), step,
                           self.attr(ef::script));
}

py::object step_hook(py::handle self, const char* name) {
    py::object step = self.attr(ef::step);
    return hook(self, name, step.attr("uuid"), self.attr(ef::test).attr("scope"),
                step.attr("get_args")());
}

Walk step_walk(Globals g, py::handle self, py::handle step, py::handle id, py::handle test,
               py::handle fatal) {
    self.attr(ef::step) = step.attr("set_parent")(self.attr(ef::step));
    WALK_YIELD(step_hook(self, "setup_step"));
    self.attr("put_report")("start_step", step_record(g, self));
    self.attr(ef::step).attr("start")();

    py::object items = py::iter(step);
    while (py::object x = halted(g, self) ? py::object() : next_of(items)) {
        py::object skip_class = g["SKIP_STEP"];
        bool skip = x.is(skip_class);
        if (is_instance(x, skip_class)) {
            x(self.attr(ef::browser));
            skip = truth(x.attr("get_data")());
        }
        if (skip) {
            WALK_YIELD(x);
            break;
        }
        // A nested step is walked as a step whatever its weight: a body of
        // plain functions weighs nothing and still has to run.
        if (is_step(g, x))
            WALK_DELEGATE(self.attr("resolv_step")(x, id, test, fatal));
        else
            WALK_DELEGATE(self.attr("resolv_scr")(x, id, test, fatal));
        if (!truth(self.attr(ef::step))) self.attr(ef::step) = step;
    }

    self.attr(ef::step).attr("stop")();
    self.attr("put_report")("stop_step", step_record(g, self));
    WALK_YIELD(step_hook(self, "teardown_step"));
    self.attr(ef::step) = step.attr("get_parent")();
}

// ---- sub-tests ----

Walk sub_test_walk(Globals g, py::handle self, py::handle act, py::handle test) {
    py::list copies = act.attr("unboxing")();
    for (py::handle item : py::iter(copies)) {
        if (halted(g, self)) co_return;
        py::object x = py::reinterpret_borrow<py::object>(item);
        x.attr("set_parent")(test);
        py::object names = x.attr("browser");
        // No configured browser: the copy is skipped (the test model has
        // marked it so), and its parent goes on.
        py::object first = next_of(py::iter(names));
        if (!first) continue;
        WALK_YIELD(hook(self, "setup_test", x.attr("uuid"), x.attr("scope"),
                            x.attr("get_args")()));
        py::object sub_test = g["Engine"](x, self.attr(ef::trigger));
        sub_test.attr("start")(first);
        self.attr(ef::test).attr("set_status")(sub_test.attr("status")());
        WALK_YIELD(hook(self, "teardown_test", x.attr("uuid"), x.attr("scope"),
                            x.attr("get_args")()));
    }
}

// ---- scripts, plans and checks ----

// The hooks of a script around the walk of its items, with the script as
// the current one; the previous script is current again after it.
Walk script_walk(Globals g, py::handle self, py::handle script, py::handle items,
                 py::handle chain, py::handle fatal) {
    py::object saved = self.attr(ef::script);
    self.attr(ef::script) = script;
    WALK_YIELD(hook(self, "setup_script", script.attr("Id"),
                        self.attr(ef::test).attr("scope"), script.attr("get_args")()));
    WALK_DELEGATE(self.attr("resolv")(items, chain, fatal));
    WALK_YIELD(hook(self, "teardown_script", script.attr("Id"),
                        self.attr(ef::test).attr("scope"), script.attr("get_args")()));
    self.attr(ef::script) = saved;
}

py::object scripted(const Globals& g, py::handle self, py::handle script, py::handle items,
                    py::handle chain, py::handle fatal) {
    return walk_over([&g](auto... h) { return script_walk(g, h...); }, self, script, items, chain,
                     fatal);
}

py::object chain_with(py::handle id, py::handle name) {
    py::tuple tail = py::make_tuple(name);
    py::object head = tessaly::builtin("tuple")(id);
    return tessaly::steal(PyNumber_Add(head.ptr(), tail.ptr()));
}

[[noreturn]] void no_script(const Globals& g, py::handle name, const char* available) {
    py::object names = py::str(", ").attr("join")(g["SCRIPT"].attr("get_names")());
    py::object first = tessaly::format("Не найден скрипт \"%s\"", name);
    py::object error = g["FatalError"](first, py::str(available) + py::str(names));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

bool is_script_item(const Globals& g, py::handle act) {
    PyObject* meta = g["MetaScript"].ptr();
    PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(act.ptr()));
    return cls == meta || reinterpret_cast<PyObject*>(Py_TYPE(cls)) == meta;
}

// An anonymous script of several tokens runs each token's script (its
// joined text form names no script).
bool is_token_list(py::handle act) {
    if (PyType_Check(act.ptr())) return false;
    py::object id = act.attr("Id");
    return (PyTuple_Check(id.ptr()) || PyList_Check(id.ptr())) && py::len(id) > 1;
}

// LOOP: its actor walked the number of times the loop gives.
Walk loop_walk(Globals g, py::handle self, py::handle act, py::handle id, py::handle test,
               py::handle fatal) {
    py::object plan;
    py::object unset = unset_of(g, [&] { plan = act(self.attr(ef::browser)); });
    if (unset) {
        WALK_YIELD(unset);
        co_return;
    }
    auto parts = tessaly::unpack(plan, 2);
    py::object count = parts[0], actor = parts[1];
    py::int_ zero(0), one(1);
    while (compare(count, zero, Py_GT) && !halted(g, self)) {
        WALK_DELEGATE(self.attr("resolv_scr")(actor, id, test, py::arg("fatal") = fatal));
        count = tessaly::steal(PyNumber_Subtract(count.ptr(), one.ptr()));
    }
}

// IF: the actor its condition chooses.
Walk if_walk(Globals g, py::handle self, py::handle act, py::handle id, py::handle test) {
    auto parts = tessaly::unpack(act(self.attr(ef::browser)), 3);
    py::object result;
    py::object unset = unset_of(g, [&] { result = self.attr("run_exp")(parts[0]); });
    if (unset) {
        WALK_YIELD(unset);
        co_return;
    }
    py::object actor = truth(result) ? parts[1] : parts[2];
    if (present(g, actor)) WALK_DELEGATE(self.attr("resolv_scr")(actor, id, test));
}

// The check that ends a WHILE that has run its limit of iterations.
py::object iterations_exceeded(const Globals& g, py::handle act, py::handle fatal) {
    py::object check =
        g[truth(fatal) ? "FATAL" : "ASSERT"](py::str("Превышено максимальное число итераций"));
    check.attr("set_file_info")(act.attr("filename"), act.attr("lineno"));
    return check;
}

// WHILE: the actor walked while its condition holds, up to its limit (0: none).
Walk while_walk(Globals g, py::handle self, py::handle act, py::handle id, py::handle test,
                py::handle fatal) {
    auto parts = tessaly::unpack(act(self.attr(ef::browser)), 3);
    py::object exp = parts[0], actor = parts[1], limit = parts[2];
    py::object n = py::int_(0);
    py::int_ zero(0), one(1);
    bool run = true;
    while (run && !halted(g, self)) {
        if (!compare(n, limit, Py_LT) && !compare(limit, zero, Py_EQ)) {
            WALK_YIELD(iterations_exceeded(g, act, fatal));
            co_return;
        }
        WALK_DELEGATE(self.attr("resolv_scr")(actor, id, test, py::arg("fatal") = fatal));
        py::object result;
        py::object unset = unset_of(g, [&] {
            result = self.attr("run_exp")(g["copy"].attr("deepcopy")(exp));
        });
        if (unset) {
            WALK_YIELD(unset);
            co_return;
        }
        run = truth(result);
        n = tessaly::steal(PyNumber_Add(n.ptr(), one.ptr()));
    }
}

// A named script, walked on a copy of its items bound to the running test's
// scope: the registered script is shared by every test and copy.
py::object named_script(const Globals& g, py::handle self, py::handle act, py::handle id,
                        py::handle fatal) {
    py::object name = py::str(act);
    if (!truth(g["SCRIPT"].attr("has_script")(act))) no_script(g, name, " Доступные значения: ");
    py::object script = g["SCRIPT"].attr("get_script")(act);
    py::object items = g["ScriptIterator"](script, self.attr(ef::test).attr("scope_uuid"));
    return scripted(g, self, script, items, chain_with(id, name), fatal);
}

// A SCRIPT of several names: each named script in turn.
Walk script_list_walk(Globals g, py::handle self, py::handle act, py::handle id,
                      py::handle fatal) {
    py::object scope_uuid = act.attr("scope_uuid");
    if (!truth(scope_uuid)) scope_uuid = self.attr(ef::test).attr("scope_uuid");
    py::object elements = py::iter(act);
    while (py::object x = next_of(elements)) {
        if (!truth(g["SCRIPT"].attr("has_script")(x))) no_script(g, x, "Доступные значения: ");
        py::object script = g["SCRIPT"].attr("get_script")(x);
        py::object items = g["ScriptIterator"](script, scope_uuid);
        WALK_DELEGATE(scripted(g, self, script, items, chain_with(id, x), fatal));
    }
}

// The walk of one item of a body, by its kind; anything else is an action.
py::object item_kind_walk(const Globals& g, py::handle self, py::handle act, py::handle id,
                          py::handle test, py::handle fatal) {
    if (is_instance(act, g["LOOP"]))
        return walk_over([&g](auto... h) { return loop_walk(g, h...); }, self, act, id, test,
                         fatal);
    if (is_instance(act, g["IF"]))
        return walk_over([&g](auto... h) { return if_walk(g, h...); }, self, act, id, test);
    if (is_instance(act, g["WHILE"]))
        return walk_over([&g](auto... h) { return while_walk(g, h...); }, self, act, id, test,
                         fatal);
    if (is_script_item(g, act) && !tessaly::contains(id, py::str(act)) && !is_token_list(act))
        return named_script(g, self, act, id, fatal);
    if (is_instance(act, g["SCRIPT"]))
        return walk_over([&g](auto... h) { return script_list_walk(g, h...); }, self, act, id,
                         fatal);
    if (is_instance(act, g["TEST"])) return self.attr("resolv_sub_test")(act, test);
    if (truth(g["is_collect"](act))) return self.attr("resolv")(act, id, fatal);
    return py::object();
}

Walk item_walk(Globals g, py::handle self, py::handle act, py::handle id, py::handle test,
               py::handle fatal) {
    // A stopped walk ends where it is; the engine closes the test.
    if (halted(g, self)) co_return;
    // Handed on, not kept here: the walk's frame is no place the collector sees.
    py::object walk = item_kind_walk(g, self, act, id, test, fatal);
    if (walk) {
        WALK_DELEGATE(std::move(walk));
        co_return;
    }
    WALK_YIELD(truth(fatal) ? g["FATAL"](act) : py::reinterpret_borrow<py::object>(act));
}

// ---- conditions ----

py::object run_exp(const Globals& g, py::object self, py::object exp) {
    if (is_instance(exp, g["Expression"]) || is_instance(exp, g["WebDSL"])) {
        py::object result = exp(self.attr(ef::browser));
        if (result.is_none()) return py::bool_(truth(exp.attr("get_data")()));
        return result;
    }
    return py::bool_(truth(exp));
}

}  // namespace

void add_walks(ClassBuilder& b, const Globals& g) {
    b.method("run_exp", [g](py::object self, py::object exp) { return run_exp(g, self, exp); },
             py::arg("self"), py::arg("exp"));
    b.method("resolv_scr",
             [g](py::object self, py::object act, py::object id, py::object test,
                 py::object fatal) {
                 return walk_over([&g](auto... h) { return item_walk(g, h...); }, self, act, id,
                                  test, fatal);
             },
             py::arg("self"), py::arg("act"), py::arg("_id"), py::arg("test"),
             py::arg("fatal") = false);
    b.method("resolv_sub_test",
             [g](py::object self, py::object act, py::object test) {
                 return walk_over([&g](auto... h) { return sub_test_walk(g, h...); }, self, act,
                                  test);
             },
             py::arg("self"), py::arg("act"), py::arg("test"));
    b.method("resolv_step",
             [g](py::object self, py::object step, py::object id, py::object test,
                 py::object fatal) {
                 return walk_over([&g](auto... h) { return step_walk(g, h...); }, self, step, id,
                                  test, fatal);
             },
             py::arg("self"), py::arg("step"), py::arg("_id"), py::arg("test"), py::arg("fatal"));
    b.method("resolv",
             [g](py::object self, py::object test, py::object id, py::object fatal, bool start) {
                 return walk_over(
                     [&g, start](auto... h) { return body_walk(g, h..., start); }, self, test,
                     id, fatal);
             },
             py::arg("self"), py::arg("test"), py::arg("_id") = py::tuple(),
             py::arg("fatal") = false, py::arg("start") = false);
}

}  // namespace engine
