// TEST: creation (source position, unique identifier, registration) and
// construction (attributes with their defaults, warnings, body, identifiers),
// and tag_process, the normalisation of a tag set.
#include "model.hpp"
#include "parts.hpp"
#include "position.hpp"
#include "run_list.hpp"

#include <iterator>
#include <string>
#include <unordered_set>

namespace grammel {

namespace {

const char* const KNOWN_ATTRIBUTES[] = {
    "test_id", "tags",    "severity", "browser", "size",          "fatality",
    "epic",    "issue",   "retries",  "retries_sleep", "repeated", "active",
    "story",   "flaky",   "owner",    "single_thread", "negative", "trigger",
    "description", "no_scope", "tms_link", "feature"};

py::object tag_process(py::object tags) {
    py::set out;
    if (!tessaly::truth(tags)) return out;
    py::list parts;
    if (PyUnicode_Check(tags.ptr())) {
        parts = tags.attr("strip")().attr("lower")().attr("split")(",");
    } else if (tessaly::truth(module_attr("is_collect")(tags))) {
        for (auto e : tags) parts.append(py::str(e).attr("strip")().attr("lower")());
    } else {
        for (auto e : py::iter(tags)) parts.append(e);
    }
    for (auto p : py::iter(parts))
        if (tessaly::truth(p)) out.add(p);
    return out;
}


// The names construction knows, made once per module: every test and copy
// checks its attributes against them.
py::object known_attributes() {
    return kit().known_attributes(KNOWN_ATTRIBUTES, std::size(KNOWN_ATTRIBUTES));
}

[[noreturn]] void raise_duplicate(py::handle cls, py::handle self, py::handle id_text,
                                  py::handle other) {
    py::str q("\"");
    py::object message = py::str("Идентификатор ") + str_of(id_text) + py::str(" теста ") + q +
                         str_of(cls.attr("__name__")) + q + py::str(" (") +
                         str_of(self.attr("filename")) + py::str(", ") +
                         str_of(self.attr("lineno")) + py::str(") не уникален!\n") +
                         py::str("Пересечение с тестом ") + str_of(other) + py::str(" (") +
                         str_of(other.attr("filename")) + py::str(", ") +
                         str_of(other.attr("lineno")) + py::str(")");
    raise_error("TestConfigError", message);
}

// Tests that __new__ found registrable: each joins the registry once its
// construction has finished, so that no reader (another thread listing the
// tests) meets one half-made. Entries are borrowed; every __new__ first
// drops its own address, so a reused one is never taken for another test.
std::unordered_set<PyObject*>& pending_tests() { return kit().pending_tests(); }

// The index of identifiers beside the registry: identifier -> the test
// registered under it, so the check of a new test's identifier does not
// read every registered test. A test enters it once its construction has
// finished. It is rebuilt from the registry whenever the two disagree in
// length (the registry changed behind it) and whenever a hit is no longer
// registered under that identifier; set_parent empties it, as a test's
// identifier follows its parent. A rebuild gives what reading the whole
// registry gives: the last test of an identifier wins.
py::dict rebuilt_index(const py::list& registry) {
    py::dict index = module_dict("_TEST_IDS");
    PyDict_Clear(index.ptr());
    for (auto t : py::iter(registry)) index[t.attr("uuid")] = t;
    return index;
}

bool in_registry(const py::list& registry, py::handle test) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(registry.ptr()); ++i)
        if (PyList_GET_ITEM(registry.ptr(), i) == test.ptr()) return true;
    return false;
}

py::object index_hit(const py::dict& index, py::handle id_text) {
    PyObject* hit = PyDict_GetItemWithError(index.ptr(), id_text.ptr());
    if (!hit && PyErr_Occurred()) throw py::error_already_set();
    return hit ? py::reinterpret_borrow<py::object>(hit) : py::object();
}

// The registered test whose identifier is id_text, or a null object.
py::object registered_with(const py::list& registry, py::handle id_text) {
    py::dict index = module_dict("_TEST_IDS");
    if (py::len(index) != py::len(registry)) index = rebuilt_index(registry);
    py::object hit = index_hit(index, id_text);
    if (!hit) return hit;
    if (tessaly::compare(hit.attr("uuid"), id_text, Py_EQ) && in_registry(registry, hit)) return hit;
    return index_hit(rebuilt_index(registry), id_text);
}

// A test registered by its creation enters the index when its construction
// has finished; in any other state the index is left to be rebuilt.
void index_constructed(py::handle self) {
    py::list registry = module_list("_TEST_SCOPE");
    Py_ssize_t n = PyList_GET_SIZE(registry.ptr());
    if (n == 0 || PyList_GET_ITEM(registry.ptr(), n - 1) != self.ptr()) return;
    py::dict index = module_dict("_TEST_IDS");
    if (static_cast<Py_ssize_t>(py::len(index)) != n - 1) return;
    py::object key = self.attr("uuid");
    if (index.contains(key)) return;
    index[key] = self;
}

py::object test_new(py::object cls, py::args arg, py::kwargs kwargs) {
    SourcePosition pos = source_position(EmptySetting::any_file);
    py::object self = bare_instance(cls);
    pending_tests().erase(self.ptr());
    // This step's own copy: an empty body only keeps the test out of the
    // registry, the attribute "active" itself keeps its default.
    py::dict args = tessaly::steal(PyDict_Copy(kwargs.ptr()));
    if (py::len(arg) == 0) args["active"] = py::bool_(false);
    self.attr("set_file_info")(pos.filename, pos.lineno);
    py::object no_scope = args.contains("no_scope") ? py::object(args["no_scope"]) : py::bool_(false);
    self.attr("no_scope") = no_scope;
    bool free_copy = tessaly::truth(no_scope);
    py::list registry = module_list("_TEST_SCOPE");
    if (args.contains("test_id") && !free_copy) {
        py::str id_text(args["test_id"]);
        if (py::object other = registered_with(registry, id_text))
            raise_duplicate(cls, self, id_text, other);
    }
    if (!free_copy && !tessaly::truth(cls.attr("is_sub_test")) &&
        (!args.contains("active") || tessaly::truth(args["active"])))
        pending_tests().insert(self.ptr());
    return self;
}

[[noreturn]] void refuse_attribute(py::handle self, const char* key, py::handle value) {
    py::object shown = py::repr(value);
    if (py::len(shown) > 80) shown = py::object(shown[py::slice(0, 79, 1)]) + py::str("\u2026");
    py::str q("\"");
    raise_error(
        "TestConfigError",
        py::str("Неверное значение атрибута ") + py::str(key) + py::str(" теста ") + q +
            str_of(py::type::of(self).attr("__name__")) + q + py::str(" (") +
            str_of(self.attr("filename")) + py::str(", ") + str_of(self.attr("lineno")) +
            py::str("): ") + shown);
}

// The attributes the run settings convert are tried when the test is built:
// a wrong kind fails here, naming the test and where it is written, rather
// than later with the bare conversion error.
void check_converted_attributes(py::object self) {
    py::dict a = self.attr("_args");
    const char* failed = nullptr;
    for (const char* key : {"repeated", "retries", "retries_sleep", "browser", "size"}) {
        if (!a.contains(key)) continue;
        py::object value = a[key];
        try {
            if (std::string(key) == "retries_sleep") tessaly::builtin("float")(value);
            else if (std::string(key) == "browser") {
                if (!PyUnicode_Check(value.ptr())) tessaly::builtin("frozenset")(value);
            } else if (std::string(key) == "size") {
                py::object size = self.attr("size");  // read: the property converts
            } else {
                tessaly::builtin("int")(value);
            }
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError) &&
                !e.matches(PyExc_OverflowError))
                throw;
            failed = key;
        }
        if (failed) break;
    }
    if (failed) refuse_attribute(self, failed, a[failed]);
}

py::object sorted_join(py::handle keys) {
    py::object names = tessaly::builtin("sorted")(keys);
    return py::str(",").attr("join")(names);
}

// The body a test starts with: a warning for attributes of an unknown name
// or a wrong kind (taken out of the attributes), then the actions given.
py::list checked_body(py::dict a, py::args arg) {
    py::object known = known_attributes();
    py::handle str_t(reinterpret_cast<PyObject*>(&PyUnicode_Type));
    py::tuple accepted = py::make_tuple(
        str_t, py::handle(reinterpret_cast<PyObject*>(&PyLong_Type)),
        py::handle(reinterpret_cast<PyObject*>(&PyFloat_Type)),
        py::handle(reinterpret_cast<PyObject*>(&PySet_Type)),
        py::handle(reinterpret_cast<PyObject*>(&PyFrozenSet_Type)),
        py::handle(reinterpret_cast<PyObject*>(&PyTuple_Type)),
        py::handle(reinterpret_cast<PyObject*>(&PyList_Type)));
    py::set unknown, wrong;
    for (auto kv : tessaly::dict_items(a)) {
        int is_known = PySet_Contains(known.ptr(), kv.first.ptr());
        if (is_known < 0) throw py::error_already_set();
        if (!is_known) unknown.add(kv.first);
        if (!tessaly::is_instance(kv.second, accepted)) wrong.add(kv.first);
    }
    py::list body;
    if (py::len(wrong))
        body.append(make_warning(py::str("Неверный тип атрибутов теста: ") + sorted_join(wrong)));
    if (py::len(unknown))
        body.append(make_warning(py::str("Неизвестные атрибуты теста: ") + sorted_join(unknown)));
    for (auto item : arg) body.append(item);
    for (auto k : unknown) a.attr("pop")(k, py::none());
    for (auto k : wrong) a.attr("pop")(k, py::none());
    return body;

}

// Tags given are normalised (a wrong kind refused, naming the test); none
// given is the empty set.
void keep_tags(py::object self, py::dict a) {
    if (a.contains("tags")) {
        try {
            a["tags"] = tag_process(a["tags"]);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
            refuse_attribute(self, "tags", a["tags"]);
        }
    }
    else a[shared_text("tags")] = tessaly::steal(PyFrozenSet_New(nullptr));
}

// The attributes not given get their defaults.
void fill_test_defaults(py::object self, py::dict a) {
    py::object config = grammel::config();
    py::str empty("");
    // The keys of the attributes filled in are shared texts: every test and
    // copy stores them.
    auto fill = [&](const char* key, py::object value) {
        py::str k = shared_text(key);
        if (!a.contains(k)) a[k] = value;
    };
    if (!a.contains("single_thread")) a[shared_text("single_thread")] = config.attr("SINGLE_THREADS");
    fill("active", py::bool_(true));
    fill("negative", py::bool_(false));
    fill("flaky", py::bool_(false));
    if (!a.contains("severity")) a[shared_text("severity")] = module_attr("SEVERITY").attr("NORMAL");
    fill("description", empty);
    if (!a.contains("epic")) {
        Py_ssize_t n = py::len(config.attr("TEST_CONFIG_PATH"));
        py::object filename = self.attr("_filename");
        PyObject* cut = PySequence_GetSlice(filename.ptr(), n, PY_SSIZE_T_MAX);
        if (!cut) throw py::error_already_set();
        a[shared_text("epic")] = py::reinterpret_steal<py::object>(cut);
    }
    for (const char* key : {"feature", "story", "issue", "owner", "tms_link"}) fill(key, empty);
}

void construct(py::object self, py::args arg, py::kwargs kwargs) {
    py::dict a = normalised_keywords(kwargs);
    self.attr("_args") = a;
    self.attr("_parent") = py::none();
    self.attr("_scope_uuid") = new_uuid();
    self.attr("_status") = module_attr("TEST_STATUS").attr("UNKNOWN");
    self.attr("_parameter") = py::list();

    py::list body = checked_body(a, arg);
    self.attr("_script") = module_attr("ScriptIterator")(py::tuple(body), self.attr("scope_uuid"));
    self.attr("_id") = a.contains("test_id") ? py::str(a["test_id"]) : new_uuid();
    keep_tags(self, a);
    fill_test_defaults(self, a);
}

// A test whose construction fails leaves the registry as it was: a half-made
// test there would break every later identifier check and the run list.
void test_init(py::object self, py::args arg, py::kwargs kwargs) {
    bool registrable = pending_tests().erase(self.ptr()) > 0;
    construct(self, arg, kwargs);
    check_converted_attributes(self);
    if (registrable) {
        module_list("_TEST_SCOPE").append(self);
        index_constructed(self);
    }
}

}  // namespace

py::object make_test(tessaly::ModuleInit& init, py::handle tessaly_meta) {
    ClassBuilder b(init.module, "TEST");
    b.meta(tessaly_meta)
        .staticmethod("__new__", &test_new)
        .init(&test_init);
    add_unboxing(b);
    add_test_settings(b);
    add_test_status(b);
    add_test_selection(b);
    return b.build();
}

void bind_tag_process(tessaly::ModuleInit& init) {
    def_fn(init, "tag_process", &tag_process, py::arg("tags"));
}

void bind_tests(tessaly::ModuleInit& init) {
    py::object meta = make_tessaly(init);
    init.bind("Tessaly", meta);
    init.bind("ScriptIterator", make_script_iterator(init));
    init.bind("TEST", make_test(init, meta));
}

// Before the test files are loaded again: no test, identifier or scope is left.
static void clear_scopes() {
    for (const char* name : {"_TEST_SCOPE", "_TEST_IDS", "_DATA_SCOPE", "_SCRIPT_SCOPE"})
        module_attr(name).attr("clear")();
}

void bind_pre_loader(tessaly::ModuleInit& init) {
    def_fn(init, "_pre_loader", &clear_scopes);
}

}  // namespace grammel
