// Helpers that every file of the module shares: the module's own names looked
// up at call time (classes of other files, the names it imported), so a file
// never needs another file's C++ symbols and tests can put fakes in place.
#pragma once
#include <array>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common.hpp"

namespace grammel {

namespace py = pybind11;

// A module attribute; AttributeError when it does not exist.
py::object module_attr(const char* name);
// A module attribute, or a null object when it is not bound (yet).
py::object module_attr_or_null(const char* name);
// Raise the error class the module bound under `name` with one argument.
[[noreturn]] void raise_error(const char* name, py::handle arg);
[[noreturn]] void raise_error(const char* name, const char* message);
// A registry of the module, which must be a dict (a list): the module's own
// object, never a copy (see Globals::dict_at).
py::dict module_dict(const char* name);
py::list module_list(const char* name);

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

    // The module's names, holding it weakly: what its functions keep.
    const tessaly::Globals& globals() const { return globals_; }

    // The one shared string of a literal, interned (see shared_text).
    py::str text(const char* literal);
    // The attribute names construction knows, as a frozenset (see test.cpp).
    py::object known_attributes(const char* const* names, size_t count);
    // Tests whose construction has not finished yet (borrowed; see test.cpp).
    std::unordered_set<PyObject*>& pending_tests() { return pending_tests_; }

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

    tessaly::Globals globals_;
    std::unordered_map<const char*, py::object> texts_;
    py::object known_attributes_;
    std::unordered_set<PyObject*> pending_tests_;

    PyObject* dict_ = nullptr;  // the module's namespace; the module owns both
    bool valid_ = false;
    uint64_t version_ = 0;
    // Borrowed from the namespace, which holds them while its version stays.
    PyObject* hot_[static_cast<int>(Hot::kCount)] = {};
    const py::str class_, instancecheck_;
    py::str hot_names_[static_cast<int>(Hot::kCount)];
    PyObject* object_class_;  // object.__class__, a descriptor of a static type
};

// The module object whose function runs on this thread now, and its names
// and kit. Every function the module binds enters its module for the length
// of its call (Entered, through the ClassBuilder and def_fn below), from the
// Globals it keeps, which hold the module weakly: a second module object
// reads its own names and state, and a dropped one is freed.
py::object this_module();
const tessaly::Globals& this_globals();
Kit& kit();

// Makes the module's kit know its module object; the exec step's first call.
void attach_module(tessaly::ModuleInit& init);

// The module of `globals` as this thread's for the scope; the one before it
// comes back when the scope ends (a function of one module object may call
// one of another).
class Entered {
public:
    explicit Entered(const tessaly::Globals& globals);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

private:
    py::object module_;  // held while the call runs
    PyObject* saved_module_;
    const tessaly::Globals* saved_globals_;
    Kit* saved_kit_;
};

namespace detail {

template <typename T>
struct Signature : Signature<decltype(&T::operator())> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
    using type = R (*)(A...);
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> {
    using type = R (*)(A...);
};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using type = R (*)(A...);
};

template <typename F, typename R, typename... A>
auto entering(tessaly::Globals globals, F f, R (*)(A...)) {
    return [globals = std::move(globals), f = std::move(f)](A... a) -> R {
        Entered in(globals);
        return f(std::forward<A>(a)...);
    };
}

}  // namespace detail

// f with the same parameters, run inside the module of `globals`.
template <typename F>
auto entering(const tessaly::Globals& globals, F&& f) {
    using Fn = std::decay_t<F>;
    return detail::entering(globals, Fn(std::forward<F>(f)),
                            typename detail::Signature<Fn>::type(nullptr));
}
// The same for a function made while one of the module's functions runs.
template <typename F>
auto entering(F&& f) {
    return entering(this_globals(), std::forward<F>(f));
}

// tessaly::ClassBuilder, each function of which enters the module the
// builder was made for.
class ClassBuilder : public tessaly::ClassBuilder {
public:
    ClassBuilder(py::handle module, std::string name, std::string qualname = {});

    ClassBuilder& base(py::handle b) {
        tessaly::ClassBuilder::base(b);
        return *this;
    }
    ClassBuilder& meta(py::handle m) {
        tessaly::ClassBuilder::meta(m);
        return *this;
    }
    template <typename F, typename... Extra>
    ClassBuilder& method(const char* name, F&& f, const Extra&... extra) {
        tessaly::ClassBuilder::method(name, entering(globals_, std::forward<F>(f)), extra...);
        return *this;
    }
    template <typename F, typename... Extra>
    ClassBuilder& init(F&& f, const Extra&... extra) {
        tessaly::ClassBuilder::init(entering(globals_, std::forward<F>(f)), extra...);
        return *this;
    }
    template <typename F, typename... Extra>
    ClassBuilder& staticmethod(const char* name, F&& f, const Extra&... extra) {
        tessaly::ClassBuilder::staticmethod(name, entering(globals_, std::forward<F>(f)),
                                            extra...);
        return *this;
    }
    template <typename F, typename... Extra>
    ClassBuilder& classmethod(const char* name, F&& f, const Extra&... extra) {
        tessaly::ClassBuilder::classmethod(name, entering(globals_, std::forward<F>(f)),
                                           extra...);
        return *this;
    }
    template <typename F>
    ClassBuilder& property(const char* name, F&& getter, const char* doc = nullptr) {
        tessaly::ClassBuilder::property(name, entering(globals_, std::forward<F>(getter)), doc);
        return *this;
    }
    ClassBuilder& alias(const char* name, const char* existing) {
        tessaly::ClassBuilder::alias(name, existing);
        return *this;
    }
    // A fast-call method whose C function receives, as its first argument,
    // what held_globals takes the module's Globals from.
    ClassBuilder& fast_method(PyMethodDef* def);
    ClassBuilder& value(const char* name, py::object v) {
        tessaly::ClassBuilder::value(name, std::move(v));
        return *this;
    }
    ClassBuilder& doc(const char* text) {
        tessaly::ClassBuilder::doc(text);
        return *this;
    }
    ClassBuilder& keyword(const char* name, py::object v) {
        tessaly::ClassBuilder::keyword(name, std::move(v));
        return *this;
    }

private:
    tessaly::Globals globals_;
};

// The Globals a fast-call method of ClassBuilder::fast_method was made with.
const tessaly::Globals& held_globals(PyObject* held);

// init.def_fn for a function that enters the module.
template <typename F, typename... Extra>
py::object def_fn(tessaly::ModuleInit& init, const char* name, F&& f, const Extra&... extra) {
    const tessaly::Globals& g = tessaly::module_state<Kit>(init.module.ptr())->globals();
    return init.def_fn(name, entering(g, std::forward<F>(f)), extra...);
}

// The store of configuration values, as the module imported it.
inline py::object config() {
    py::object store = kit().get(Hot::CONFIG);
    return store ? store : module_attr("CONFIG");  // the error of a name not bound
}

}  // namespace grammel
