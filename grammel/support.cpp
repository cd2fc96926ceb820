/*
 * Tracks which module object is running on each thread and answers name lookups from that module's
 * namespace. An Entered guard points a thread-local record at the module, its Globals and its Kit,
 * and the free functions read that record, raising ImportError when no guard is active. The Kit
 * watches the namespace's version to reuse borrowed hot names, and remembers refused abstract
 * class checks. attach_module has to run before a ClassBuilder is made, since the builder copies
 * the Globals stored by it.
 */
#include "support.hpp"

#include <iterator>

#include "interp.hpp"

namespace grammel {

namespace {

// The module entered on this thread: set by Entered only, for the length of
// a call that holds the module.
struct Current {
    // All three pointers are borrowed. The active Entered holds the module, and the Globals passed
    // to it must outlive the guard.
    PyObject* module;
    const tessaly::Globals* globals;
    Kit* kit;
};
// A new thread starts with nulls, so an accessor used there before any Entered raises instead of
// reading another thread's module.
thread_local Current current{nullptr, nullptr, nullptr};

[[noreturn]] void not_loaded() { throw py::import_error("grammel is not loaded"); }

}  // namespace

// The previous record is saved before anything changes. If the Kit is absent the constructor
// throws with current untouched, which matters because the destructor will not run.
Entered::Entered(const tessaly::Globals& globals)
    : module_(globals.module()),
      saved_module_(current.module),
      saved_globals_(current.globals),
      saved_kit_(current.kit) {
    Kit* k = tessaly::module_state<Kit>(module_.ptr());
    if (!k) not_loaded();
    current = Current{module_.ptr(), &globals, k};
}

// Guards must end in reverse order of creation: when module A calls B and B returns, A's record is
// current again.
Entered::~Entered() { current = Current{saved_module_, saved_globals_, saved_kit_}; }

void attach_module(tessaly::ModuleInit& init) {
    Kit* k = tessaly::module_state<Kit>(init.module.ptr());
    if (!k) not_loaded();
    k->attach(init.module);
}

py::object this_module() {
    if (!current.module) not_loaded();
    return py::reinterpret_borrow<py::object>(current.module);
}

const tessaly::Globals& this_globals() {
    if (!current.globals) not_loaded();
    return *current.globals;
}

Kit& kit() {
    if (!current.kit) not_loaded();
    return *current.kit;
}

// The Globals are copied, so methods added later keep using this module whatever the thread has
// entered by then.
ClassBuilder::ClassBuilder(py::handle module, std::string name, std::string qualname)
    : tessaly::ClassBuilder(module, std::move(name), std::move(qualname)) {
    Kit* k = tessaly::module_state<Kit>(module.ptr());
    if (!k) not_loaded();
    globals_ = k->globals();
}

namespace {

// PyCapsule_GetPointer compares this name with the capsule's own, so creation, destructor and
// held_globals have to share it.
const char* const kGlobalsCapsule = "grammel.globals";

void free_held_globals(PyObject* capsule) {
    delete static_cast<tessaly::Globals*>(PyCapsule_GetPointer(capsule, kGlobalsCapsule));
}

}  // namespace

// The capsule owns a heap copy of the Globals and becomes the C function's first argument. The
// function object keeps the capsule alive, and the copy is deleted with it. Python keeps the def
// pointer, so the PyMethodDef must outlive the function.
ClassBuilder& ClassBuilder::fast_method(PyMethodDef* def) {
    py::capsule held(new tessaly::Globals(globals_), kGlobalsCapsule, &free_held_globals);
    py::object module_name = globals_.module().attr("__name__");
    PyObject* fn = PyCFunction_NewEx(def, held.ptr(), module_name.ptr());
    if (!fn) throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(fn);
    // A built-in function does not bind to instances. The PyInstanceMethod wrapper makes
    // obj.name(...) pass obj along; it takes its own reference to fn, so owned may release the
    // first one.
    return value(def->ml_name, tessaly::steal(PyInstanceMethod_New(fn)));
}

// The reference is valid only while the capsule lives.
const tessaly::Globals& held_globals(PyObject* held) {
    void* g = PyCapsule_GetPointer(held, kGlobalsCapsule);
    if (!g) throw py::error_already_set();
    return *static_cast<const tessaly::Globals*>(g);
}

namespace {

py::str interned(const char* text) {
    PyObject* s = PyUnicode_InternFromString(text);
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

// Entries are indexed by the enum's value, so their order must match Hot: Hot::CONFIG is 8 and
// kHotNames[8] is "CONFIG". The assertion below compares the counts alone.
const char* const kHotNames[] = {"Expression", "Lazy", "BaseDsl", "WebDSL", "SP", "FP",
                                 "Nothing", "LazyArg", "CONFIG", "time", "is_collect"};
static_assert(std::size(kHotNames) == static_cast<size_t>(Hot::kCount));

uint64_t version_of(PyObject* dict) { return tessaly::interp::dict_version(dict); }

}  // namespace

// Members are initialised in declaration order, not in the order written here. class_ must stay
// declared before object_class_, whose initialiser reads it.
Kit::Kit()
    : arg1(interned("_arg1")),
      arg2(interned("_arg2")),
      data1(interned("_data1")),
      data2(interned("_data2")),
      data(interned("_data")),
      operator_(interned("_operator")),
      left(interned("_left")),
      is_left(interned("is_left")),
      timeout(interned("timeout")),
      call(interned("__call__")),
      get_data(interned("get_data")),
      bool_(interned("__bool__")),
      len(interned("__len__")),
      getattr(interned("__getattr__")),
      getattribute(interned("__getattribute__")),
      monotonic(interned("monotonic")),
      sleep(interned("sleep")),
      wait_timeout(interned("WAIT_TIMEOUT")),
      wait_frequency(interned("WAIT_FREQUENCY")),
      empty(interned("")),
      class_(interned("__class__")),
      instancecheck_(interned("__instancecheck__")),
      object_class_(tessaly::interp::type_lookup(&PyBaseObject_Type, class_.ptr())) {
    for (size_t i = 0; i < std::size(kHotNames); ++i) hot_names_[i] = interned(kHotNames[i]);
    py::module_ abc = py::module_::import("abc");
    abc_meta_ = abc.attr("ABCMeta");
    abc_token_of_ = abc.attr("get_cache_token");
    // The method found now is kept so that is_instance can tell whether ABCMeta's
    // __instancecheck__ has since been replaced.
    PyObject* check = tessaly::interp::type_lookup(reinterpret_cast<PyTypeObject*>(abc_meta_.ptr()),
                                     instancecheck_.ptr());
    abc_check_ = py::reinterpret_borrow<py::object>(check);
}

// Borrowed pointers such as dict_ and hot_ are left out: reporting references the Kit does not own
// would upset the collector's counts.
int Kit::traverse(visitproc visit, void* arg) {
    for (const AbcMiss& miss : abc_misses_) {
        Py_VISIT(miss.cls.ptr());
        Py_VISIT(miss.type.ptr());
    }
    Py_VISIT(abc_meta_.ptr());
    Py_VISIT(abc_check_.ptr());
    Py_VISIT(abc_token_of_.ptr());
    Py_VISIT(known_attributes_.ptr());
    return 0;
}

// The hot entries are marked unusable first, since they are borrowed. With abc_meta_ null,
// is_instance no longer takes the remembered-refusal path.
void Kit::clear() {
    valid_ = false;
    texts_.clear();
    known_attributes_ = py::object();
    for (AbcMiss& miss : abc_misses_) miss = AbcMiss();
    abc_meta_ = py::object();
    abc_check_ = py::object();
    abc_token_of_ = py::object();
    abc_token_ = py::object();
}

void Kit::attach(py::handle module) {
    globals_ = tessaly::Globals::of(module);
    dict_ = PyModule_GetDict(module.ptr());
    valid_ = false;
}

// The key is the pointer, not the characters. The argument must be storage that never changes; a
// reused buffer would get the text of its earlier contents. Equal literals at different addresses
// still yield one interned string.
py::str Kit::text(const char* literal) {
    auto found = texts_.find(literal);
    if (found != texts_.end()) return py::reinterpret_borrow<py::str>(found->second);
    py::str s = interned(literal);
    texts_.emplace(literal, s);
    return s;
}

// Only the first call reads names and count; later calls return the same frozenset whatever they
// pass.
py::object Kit::known_attributes(const char* const* names, size_t count) {
    if (!known_attributes_) {
        py::set made;
        for (size_t i = 0; i < count; ++i) made.add(text(names[i]));
        known_attributes_ = tessaly::steal(PyFrozenSet_New(made.ptr()));
    }
    return known_attributes_;
}

bool Kit::fresh() {
    if (!dict_) return false;
    uint64_t now = version_of(dict_);
    if (valid_ && now == version_ && PyDict_CheckExact(dict_)) return true;
    // The entries are borrowed for as long as the version stays. A key of
    // another type with an equal hash runs its __eq__ during a read, which
    // may change the namespace and free an entry read before: the reads
    // count only when the version did not move while they were made.
    valid_ = false;
    // If the version goes from 10 to 11 during a pass, that pass is discarded and the next starts
    // from 11. After three unsettled passes the caller must read the name directly.
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint64_t before = version_of(dict_);
        for (size_t i = 0; i < std::size(kHotNames); ++i) {
            hot_[i] = PyDict_GetItemWithError(dict_, hot_names_[i].ptr());
            // Null without an error means the name is unbound. That absence is cached too, until
            // the version moves.
            if (!hot_[i] && PyErr_Occurred()) throw py::error_already_set();
        }
        if (version_of(dict_) == before) {
            version_ = before;
            valid_ = true;
            return true;
        }
    }
    return false;
}

py::object Kit::get(Hot name) {
    if (!dict_) return py::object();
    if (!fresh()) return globals_.get(kHotNames[static_cast<int>(name)]);  // read now, held
    return py::reinterpret_borrow<py::object>(hot_[static_cast<int>(name)]);
}

bool Kit::is_instance(py::handle obj, py::handle cls) {
    PyTypeObject* type = Py_TYPE(obj.ptr());
    if (reinterpret_cast<PyObject*>(type) == cls.ptr()) return true;
    // Both answers below rest on obj.__class__ being its type: the plain
    // attribute lookup meets the interpreter's own descriptor.
    bool plain_class = PyType_GetSlot(type, Py_tp_getattro) ==
                           reinterpret_cast<void*>(&PyObject_GenericGetAttr) &&
                       object_class_ &&
                       tessaly::interp::type_lookup(type, class_.ptr()) == object_class_;
    if (PyType_CheckExact(cls.ptr())) {
        if (PyType_IsSubtype(type, reinterpret_cast<PyTypeObject*>(cls.ptr()))) return true;
        if (plain_class) return false;
    } else if (plain_class && abc_meta_ &&
               reinterpret_cast<PyObject*>(Py_TYPE(cls.ptr())) == abc_meta_.ptr() &&
               tessaly::interp::type_lookup(Py_TYPE(cls.ptr()), instancecheck_.ptr()) ==
                   abc_check_.ptr()) {
        return abc_instance(obj, cls);
    }
    // Tuples of classes, other metaclasses and objects with an unusual __class__ get the full
    // isinstance protocol.
    return tessaly::is_instance(obj, cls);
}

// Only refusals are remembered; a positive answer is worked out again on each call.
bool Kit::abc_instance(py::handle obj, py::handle cls) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr()));
    py::object token = tessaly::steal(PyObject_CallNoArgs(abc_token_of_.ptr()));
    bool same_token = abc_token_ && tessaly::compare(token, abc_token_, Py_EQ);
    if (same_token) {
        for (const AbcMiss& miss : abc_misses_)
            if (miss.cls.ptr() == cls.ptr() && miss.type.ptr() == type) return false;
    } else {
        // A changed token means some class was registered, which may turn any stored refusal into
        // a match, so all are dropped.
        for (AbcMiss& miss : abc_misses_) miss = AbcMiss();
        abc_token_ = token;
    }
    if (tessaly::is_instance(obj, cls)) return true;
    // Kept only when no registration happened during the check.
    py::object after = tessaly::steal(PyObject_CallNoArgs(abc_token_of_.ptr()));
    if (tessaly::compare(after, abc_token_, Py_EQ)) {
        // The eight slots are reused in turn: after slot 7, (7 + 1) % 8 gives 0 and the oldest
        // entry is overwritten. Holding both objects keeps their addresses from being reused by
        // another class, which the pointer comparison relies on.
        abc_misses_[abc_next_] = AbcMiss{py::reinterpret_borrow<py::object>(cls),
                                         py::reinterpret_borrow<py::object>(type)};
        abc_next_ = (abc_next_ + 1) % abc_misses_.size();
    }
    return false;
}

py::object module_attr(const char* name) {
    return this_globals()[name];  // the error of a name not bound
}

py::object module_attr_or_null(const char* name) { return this_globals().get(name); }

void raise_error(const char* name, py::handle arg) {
    tessaly::raise_error(this_globals(), name, arg);
}

void raise_error(const char* name, const char* message) {
    tessaly::raise_error(this_globals(), name, message);
}

py::dict module_dict(const char* name) { return this_globals().dict_at(name); }

py::list module_list(const char* name) { return this_globals().list_at(name); }

// The class is looked up on each call, so a rebound name takes effect at once.
bool is_instance_of(py::handle obj, const char* class_name) {
    py::object cls = module_attr_or_null(class_name);
    if (!cls) return false;
    return kit().is_instance(obj, cls);
}

}  // namespace grammel
