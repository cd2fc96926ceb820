// Helpers that every file of the module shares: the module's own names looked
// up at call time (classes of other files, the names it imported), so a file
// never needs another file's C++ symbols and tests can put fakes in place.
#pragma once
#include <array>
#include <utility>
#include <vector>

#include "common.hpp"

namespace grammel {

namespace py = pybind11;

// The module object its exec step was given (never looked up by name in
// sys.modules, which a test may have patched). Set by module.cpp before any
// part is bound; the module is initialised once per process.
py::object this_module();
void capture_module(tessaly::ModuleInit& init);

// A module attribute; AttributeError when it does not exist.
py::object module_attr(const char* name);
// A module attribute, or a null object when it is not bound (yet).
py::object module_attr_or_null(const char* name);

// isinstance against a class of the module; false while that class does not
// exist, so a check can be written before the class lands.
bool is_instance_of(py::handle obj, const char* class_name);

// The module's names that an evaluation of lazy values reads at every node.
enum class Hot { Expression, Lazy, BaseDsl, WebDSL, SP, FP, Nothing, LazyArg, CONFIG, time,
                 is_collect, kCount };

// What the module keeps for its busy paths, in the module object's own
// state: the attribute names it reads, made once, and the hot names as the
// module's namespace binds them now. Those are read again only when the
// namespace has changed since (its version tells), so a name rebound by an
// extension or a test is seen at its next use.
class Kit {
public:
    Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // The module's binding of a hot name now; a null object when it is not
    // bound.
    py::object get(Hot name);
    // isinstance(obj, cls), the interpreter's answer. When obj.__class__ is
    // plainly its type, a class made by the plain metaclass is answered from
    // that type (a miss would otherwise read the attribute), and an abstract
    // base class's refusals are remembered as abc.ABCMeta remembers them.
    bool is_instance(py::handle obj, py::handle cls);

    // Attribute names, made once (interned: the namespaces compare them by
    // identity).
    const py::str arg1, arg2, data1, data2, data, operator_, left, is_left, timeout, call,
        get_data, bool_, len, getattr, getattribute, monotonic, sleep, wait_timeout,
        wait_frequency, empty;

    void attach(py::handle module);
    int traverse(visitproc visit, void* arg);
    void clear();

private:
    bool fresh();
    bool abc_instance(py::handle obj, py::handle cls);

    // The classes an abstract base class refused, as abc.ABCMeta keeps them
    // in its own negative cache: valid while abc's cache token stays, which
    // every registration moves.
    struct AbcMiss {
        py::object cls, type;
    };
    std::array<AbcMiss, 8> abc_misses_;
    size_t abc_next_ = 0;
    py::object abc_meta_, abc_check_, abc_token_of_, abc_token_;

    PyObject* dict_ = nullptr;  // the module's namespace; the module owns both
    bool valid_ = false;
    uint64_t version_ = 0;
    // Borrowed from the namespace, which holds them while its version stays.
    PyObject* hot_[static_cast<int>(Hot::kCount)] = {};
    const py::str class_, instancecheck_;
    py::str hot_names_[static_cast<int>(Hot::kCount)];
    PyObject* object_class_;  // object.__class__, a descriptor of a static type
};

// The kit of the module object (see this_module).
Kit& kit();

// The store of configuration values, as the module imported it.
inline py::object config() {
    py::object store = kit().get(Hot::CONFIG);
    return store ? store : module_attr("CONFIG");  // the error of a name not bound
}

}  // namespace grammel
