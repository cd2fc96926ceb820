#include "support.hpp"

#include <iterator>

namespace grammel {

namespace {

// The module's one object. The reference is kept for the rest of the
// process (the module is initialised once per process, and a module lives
// that long anyway); it is never released, so no destructor runs after the
// interpreter has gone.
PyObject*& module_slot() {
    static PyObject* module = nullptr;
    return module;
}

}  // namespace

void capture_module(tessaly::ModuleInit& init) {
    PyObject*& slot = module_slot();
    Py_XDECREF(slot);
    slot = Py_NewRef(init.module.ptr());
    if (Kit* k = tessaly::module_state<Kit>(slot)) k->attach(init.module);
    // A failed import lets go of its half-made module: the next one brings its own.
    init.on_failure([] {
        PyObject*& s = module_slot();
        Py_CLEAR(s);
    });
}

py::object this_module() {
    PyObject* m = module_slot();
    if (!m) throw py::import_error("grammel is not loaded");
    return py::reinterpret_borrow<py::object>(m);
}

namespace {

py::str interned(const char* text) {
    PyObject* s = PyUnicode_InternFromString(text);
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

const char* const kHotNames[] = {"Expression", "Lazy", "BaseDsl", "WebDSL", "SP", "FP",
                                 "Nothing", "LazyArg", "CONFIG", "time", "is_collect"};
static_assert(std::size(kHotNames) == static_cast<size_t>(Hot::kCount));

uint64_t version_of(PyObject* dict) {
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
}

}  // namespace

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
      object_class_(_PyType_Lookup(&PyBaseObject_Type, class_.ptr())) {
    for (size_t i = 0; i < std::size(kHotNames); ++i) hot_names_[i] = interned(kHotNames[i]);
    py::module_ abc = py::module_::import("abc");
    abc_meta_ = abc.attr("ABCMeta");
    abc_token_of_ = abc.attr("get_cache_token");
    PyObject* check = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(abc_meta_.ptr()),
                                     instancecheck_.ptr());
    abc_check_ = py::reinterpret_borrow<py::object>(check);
}

int Kit::traverse(visitproc visit, void* arg) {
    for (const AbcMiss& miss : abc_misses_) {
        Py_VISIT(miss.cls.ptr());
        Py_VISIT(miss.type.ptr());
    }
    Py_VISIT(abc_meta_.ptr());
    Py_VISIT(abc_check_.ptr());
    Py_VISIT(abc_token_of_.ptr());
    return 0;
}

void Kit::clear() {
    valid_ = false;
    for (AbcMiss& miss : abc_misses_) miss = AbcMiss();
    abc_meta_ = py::object();
    abc_check_ = py::object();
    abc_token_of_ = py::object();
    abc_token_ = py::object();
}

void Kit::attach(py::handle module) {
    dict_ = PyModule_GetDict(module.ptr());
    valid_ = false;
}

bool Kit::fresh() {
    if (!dict_) return false;
    uint64_t now = version_of(dict_);
    if (valid_ && now == version_ && PyDict_CheckExact(dict_)) return true;
    for (size_t i = 0; i < std::size(kHotNames); ++i) {
        hot_[i] = PyDict_GetItemWithError(dict_, hot_names_[i].ptr());
        if (!hot_[i] && PyErr_Occurred()) throw py::error_already_set();
    }
    // Reading may not change the namespace, but take its version afterwards.
    version_ = version_of(dict_);
    valid_ = true;
    return true;
}

py::object Kit::get(Hot name) {
    if (!fresh()) return py::object();
    return py::reinterpret_borrow<py::object>(hot_[static_cast<int>(name)]);
}

bool Kit::is_instance(py::handle obj, py::handle cls) {
    PyTypeObject* type = Py_TYPE(obj.ptr());
    if (reinterpret_cast<PyObject*>(type) == cls.ptr()) return true;
    // Both answers below rest on obj.__class__ being its type: the plain
    // attribute lookup meets the interpreter's own descriptor.
    bool plain_class = type->tp_getattro == PyObject_GenericGetAttr && object_class_ &&
                       _PyType_Lookup(type, class_.ptr()) == object_class_;
    if (PyType_CheckExact(cls.ptr())) {
        if (PyType_IsSubtype(type, reinterpret_cast<PyTypeObject*>(cls.ptr()))) return true;
        if (plain_class) return false;
    } else if (plain_class && abc_meta_ &&
               reinterpret_cast<PyObject*>(Py_TYPE(cls.ptr())) == abc_meta_.ptr() &&
               _PyType_Lookup(Py_TYPE(cls.ptr()), instancecheck_.ptr()) == abc_check_.ptr()) {
        return abc_instance(obj, cls);
    }
    return tessaly::is_instance(obj, cls);
}

bool Kit::abc_instance(py::handle obj, py::handle cls) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr()));
    py::object token = tessaly::steal(PyObject_CallNoArgs(abc_token_of_.ptr()));
    bool same_token = abc_token_ && tessaly::checked(PyObject_RichCompareBool(
                                        token.ptr(), abc_token_.ptr(), Py_EQ)) == 1;
    if (same_token) {
        for (const AbcMiss& miss : abc_misses_)
            if (miss.cls.ptr() == cls.ptr() && miss.type.ptr() == type) return false;
    } else {
        for (AbcMiss& miss : abc_misses_) miss = AbcMiss();
        abc_token_ = token;
    }
    if (tessaly::is_instance(obj, cls)) return true;
    // Kept only when no registration happened during the check.
    py::object after = tessaly::steal(PyObject_CallNoArgs(abc_token_of_.ptr()));
    if (tessaly::checked(PyObject_RichCompareBool(after.ptr(), abc_token_.ptr(), Py_EQ)) == 1) {
        abc_misses_[abc_next_] = AbcMiss{py::reinterpret_borrow<py::object>(cls),
                                         py::reinterpret_borrow<py::object>(type)};
        abc_next_ = (abc_next_ + 1) % abc_misses_.size();
    }
    return false;
}

Kit& kit() {
    Kit* k = tessaly::module_state<Kit>(this_module().ptr());
    if (!k) throw py::import_error("grammel is not loaded");
    return *k;
}

py::object module_attr(const char* name) {
    return tessaly::Globals::of(this_module())[name];  // the error of a name not bound
}

py::object module_attr_or_null(const char* name) {
    return tessaly::Globals::of(this_module()).get(name);
}

bool is_instance_of(py::handle obj, const char* class_name) {
    py::object cls = module_attr_or_null(class_name);
    if (!cls) return false;
    return kit().is_instance(obj, cls);
}

}  // namespace grammel
