// Steps: MetaStep and STEP. STEP['title'](...) is an explicit step, a text
// in a body opens one; a step groups actions under a title with its own
// identifier, times, fatality and argument record.
#include "model.hpp"
#include "parts.hpp"

namespace grammel {

namespace {

// remake passes the stored arguments back in as keywords, so the names the step records about
// itself must be listed here. Without "step_name", for instance, each step made by step_set_parent
// would carry a warning about an unknown attribute.
const char* const KNOWN_STEP_ATTRIBUTES[] = {"fatality", "parent", "step_id", "step_name",
                                             "description"};

bool known_step_attribute(py::handle key) {
    for (const char* k : KNOWN_STEP_ATTRIBUTES)
        if (tessaly::compare(key, py::str(k), Py_EQ)) return true;
    return false;
}

py::object step_meta_new(py::object meta, py::object name, py::object bases, py::object class_dict) {
    py::dict ns = py::reinterpret_borrow<py::dict>(class_dict);
    // Instances read their title through the `name` property, which looks up `__name__` on the
    // instance. Python does not show a type's own name there, so it must be in the namespace.
    ns["__name__"] = name;
    return type_new(meta, name, bases, ns);
}

// The title is kept as written, unlike a script token, and nothing is registered: indexing twice
// with one title gives two separate classes, each with a copy of STEP's namespace and no bases.
py::object step_meta_getitem(py::object cls, py::object name) {
    return module_attr("MetaStep")(name, py::tuple(), copy_namespace(module_attr("STEP")));
}

// own_items calls this again on the stored arguments to learn whether construction added a
// warning. The answer must therefore stay the same over the step's life, which holds because the
// keys step_init adds later are known ones.
py::list unknown_keys(py::dict a) {
    py::list unknown;
    for (auto kv : tessaly::dict_items(a))
        if (!known_step_attribute(kv.first)) unknown.append(kv.first);
    return unknown;
}

void step_init(py::object self, py::args arg, py::kwargs kwargs) {
    py::list script;
    for (auto item : arg) script.append(item);
    py::dict a = normalised_keywords(kwargs);
    self.attr("_script") = script;
    self.attr("_args") = a;
    self.attr("_parent") = a.contains("parent") ? py::object(a["parent"]) : py::none();
    self.attr("_scope_uuid") = py::none();
    self.attr("_start_time") = py::int_(0);
    self.attr("_stop_time") = py::int_(0);
    py::list unknown = unknown_keys(a);
    if (py::len(unknown)) {
        // With one unknown keyword, a step built from actions a and b holds [warning, a, b].
        py::list with_warning;
        with_warning.append(make_warning(py::str("Неизвестные атрибуты шага: ") +
                                         py::str(",").attr("join")(unknown)));
        for (auto item : py::iter(script)) with_warning.append(item);
        self.attr("_script") = with_warning;
    }
    py::str step_id = shared_text("step_id"), description = shared_text("description");
    // `a` is the same dictionary that was stored as `_args`, so these defaults show up there,
    // where the `uuid` and `description` properties read them. An identifier passed in is kept,
    // which is how a copied step retains its uuid.
    if (!a.contains(step_id)) a[step_id] = new_uuid();
    if (!a.contains(description)) a[description] = py::str("");
}

// The items a step was built with: its body without the warning that its
// construction put at the head, so a step made from it warns once, not twice.
py::list own_items(py::object self) {
    py::list script = self.attr("_script");
    py::list items;
    // At most one item is skipped, since all unknown keywords share a single warning. The length
    // test covers a body that has been emptied since.
    Py_ssize_t skip = py::len(unknown_keys(self.attr("_args"))) && py::len(script) ? 1 : 0;
    for (Py_ssize_t i = skip; i < static_cast<Py_ssize_t>(py::len(script)); ++i) items.append(script[i]);
    return items;
}

// Construction runs again in full, so the new step has zero times and no scope uuid, whatever the
// old one had.
py::object remake(py::object self, py::list items, py::dict args) {
    py::object cls = module_attr("STEP")[self.attr("name")];
    return cls(*py::tuple(items), **args);
}

// Dropping `step_id` makes a step rebuilt from this record draw a new uuid. `parent` is dropped as
// well, and step_set_parent puts the new one in. The None defaults keep the pops from failing on a
// missing key.
py::dict step_args(py::object self) {
    py::dict record = copy_args(self);
    record["step_name"] = self.attr("name");
    record.attr("pop")("step_id", py::none());
    record.attr("pop")("parent", py::none());
    return record;
}

// Any step whose class MetaStep made counts as a parent: named steps and the
// steps that texts open are what the run engine has at hand.
py::object step_set_parent(py::object self, py::object parent) {
    if (!is_step_object(parent)) return self;
    // A step that became its own parent would make step_fatality follow the chain without end.
    // Since uuids are compared, a copy that kept the identifier is turned away too.
    if (tessaly::compare(parent.attr("uuid"), self.attr("uuid"), Py_EQ)) return self;
    py::dict args = step_args(self);
    args["parent"] = parent;
    // The step itself is not changed: the parent is set on a new step with a new uuid, so the
    // caller must go on with the returned object.
    return remake(self, own_items(self), args);
}

// The copy keeps the uuid and the parent and shares the action objects with the original; only the
// list that holds them is new.
py::object step_copy(py::object self, py::args, py::kwargs) {
    py::dict args = copy_args(self);
    return remake(self, own_items(self), args);
}

// A deep copy also copies the actions: copies of a test that run at the same
// time must not share commands, which keep their last results on themselves.
py::object step_deepcopy(py::object self, py::object memo) {
    py::dict args = copy_args(self);
    // Only the items are deep-copied. The arguments are passed on as they are, so the copy keeps
    // its uuid and refers to the same parent object instead of a duplicate of the parent's whole
    // tree.
    py::object items = module_attr("copy").attr("deepcopy")(own_items(self), memo);
    return remake(self, items, args);
}

// Unlike a named script, a step iterates over its own actions, not over copies. Each call makes a
// fresh iterator, so measuring the weight does not advance one that is in use.
py::object body_iterator(py::object self) {
    return module_attr("ScriptIterator")(self.attr("_script"), self.attr("_scope_uuid"));
}

py::object step_weight(py::object self) {
    return py::int_(walker_weight(body_iterator(self), 0));
}

py::str step_str(py::object self) {
    py::object name = self.attr("name");
    if (tessaly::truth(name)) return py::str(name);
    return py::str(self.attr("uuid"));
}

}  // namespace

static auto step_iconcat(py::object self, py::object script) {
    py::list own = self.attr("_script");
    // The new items are gathered in a separate list first: if `script` is the step's own list,
    // appending to it while iterating over it would never end.
    py::list items;
    for (auto item : py::iter(script)) items.append(item);
    for (auto item : py::iter(items)) own.append(item);
    return self;
}

static auto step_iadd(py::object self, py::object act) {
    self.attr("_script").attr("append")(act);
    return self;
}

// Python would otherwise take the truth of a step from `__len__`, which is a weight. Here a titled
// step is true even with an empty body, and only one with neither title nor items is false.
static auto step_nonzero(py::object self) {
    return tessaly::truth(self.attr("name")) || py::len(self.attr("_script")) > 0;
}

static py::object step_parent_uuid(py::object self) {
    py::object parent = self.attr("_parent");
    if (parent.is_none()) return py::str("");
    return parent.attr("uuid");
}

static py::object step_fatality(py::object self) {
    py::object parent = self.attr("_parent");
    // A `fatality` given to the step itself decides, even when its value is false. Without one the
    // question goes to the parent, which may pass it on to its own parent, so a setting on an
    // outer step reaches the nested ones.
    bool own = py::dict(self.attr("_args")).contains("fatality");
    if (!own && !parent.is_none() && tessaly::truth(parent))
        return parent.attr("fatality");
    return fatality_of(self);
}

// MetaStep is built before STEP because STEP is created with it, and is published in the module
// because step_meta_getitem looks it up there by name at each indexing.
void bind_steps(tessaly::ModuleInit& init) {
    py::object meta = ClassBuilder(init.module, "MetaStep")
                          .base(reinterpret_cast<PyObject*>(&PyType_Type))
                          .staticmethod("__new__", &step_meta_new, py::arg("cls"), py::arg("name"),
                                        py::arg("bases"), py::arg("class_dict"))
                          .method("__getitem__", &step_meta_getitem, py::arg("cls"), py::arg("name"))
                          .method("__str__", [](py::object cls) { return py::str(cls.attr("__name__")); })
                          .build();
    init.bind("MetaStep", meta);

    py::object step =
        ClassBuilder(init.module, "STEP")
            .meta(meta)
            .init(&step_init)
            .method("start", [](py::object self) { self.attr("_start_time") = py::float_(tessaly::wall_time()); })
            .method("stop", [](py::object self) { self.attr("_stop_time") = py::float_(tessaly::wall_time()); })
            .method("set_scope_uuid",
                    [](py::object self, py::object scope_uuid) { self.attr("_scope_uuid") = scope_uuid; },
                    py::arg("self"), py::arg("scope_uuid"))
            .method("set_parent", &step_set_parent, py::arg("self"), py::arg("parent"))
            .method("get_parent", [](py::object self) { return self.attr("_parent"); })
            .method("get_args", &step_args)
            .method("__iter__", [](py::object self) { return py::iter(body_iterator(self)); })
            .method("__iconcat__", &step_iconcat, py::arg("self"), py::arg("script"))
            .method("__iadd__", &step_iadd, py::arg("self"), py::arg("act"))
            .method("__len__", &step_weight)
            .method("__nonzero__", &step_nonzero)
            .alias("__bool__", "__nonzero__")
            .method("__copy__", &step_copy)
            .method("__deepcopy__", &step_deepcopy, py::arg("self"), py::arg("memo") = py::none())
            .method("__str__", &step_str)
            .alias("__repr__", "__str__")
            .property("start_time", [](py::object self) { return self.attr("_start_time"); })
            .property("end_time", [](py::object self) { return self.attr("_stop_time"); })
            .property("parent_uuid", &step_parent_uuid)
            .property("fatality", &step_fatality)
            .property("description", [](py::object self) { return self.attr("_args")["description"]; })
            .property("uuid", [](py::object self) { return self.attr("_args")["step_id"]; })
            .property("name", [](py::object self) { return self.attr("__name__"); })
            .build();
    init.bind("STEP", step);
}

}  // namespace grammel
