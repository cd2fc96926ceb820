// Constructors made from a table of parameters. The arguments are bound the
// way the interpreter binds them to a Python signature, so a wrong call is
// refused with the interpreter's kind of TypeError before the object keeps
// anything, and a float conversion that fails leaves nothing stored either.
#include "dsl.hpp"

namespace dsl {

namespace {

// A null attr stores the value under an underscore and the name, so "key" goes to _key. An empty
// attr is kept empty, and construct then binds the value without storing it.
Param make_param(const char* name, const char* attr, std::optional<Default> deflt, bool var,
                 bool fl) {
    Param p;
    p.name = name;
    p.attr = attr ? attr : std::string("_") + name;
    p.deflt = std::move(deflt);
    p.variadic = var;
    p.to_float = fl;
    return p;
}

// A bool must be tested before an int, because Python's bool is a subclass of int and True would
// otherwise become 1.
Default default_of(py::handle value) {
    // A default of None is still a default. It is held as a null pointer inside the optional,
    // while a required parameter has an empty optional.
    if (value.is_none()) return nullptr;
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    if (PyLong_Check(value.ptr())) return value.cast<long long>();
    if (PyFloat_Check(value.ptr())) return value.cast<double>();
    if (PyUnicode_Check(value.ptr())) return value.cast<std::string>();
    throw py::type_error("a constructor default is None, a truth value, a number or a text");
}

// Builds a Python object from the stored C++ value each time an argument is left out. None is what
// remains when no other type matches.
py::object made(const Default& value) {
    if (const bool* b = std::get_if<bool>(&value)) return py::bool_(*b);
    if (const long long* i = std::get_if<long long>(&value)) return py::int_(*i);
    if (const double* d = std::get_if<double>(&value)) return py::float_(*d);
    if (const std::string* s = std::get_if<std::string>(&value)) return py::str(*s);
    return py::none();
}

[[noreturn]] void type_error(const std::string& text) {
    tessaly::raise_builtin(PyExc_TypeError, py::str(text));
}

// Positional parameters before the variadic one (all of them without one).
size_t positional_count(const std::vector<Param>& params) {
    size_t n = 0;
    for (const Param& p : params) {
        if (p.variadic) break;
        ++n;
    }
    return n;
}

long variadic_index(const std::vector<Param>& params) {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].variadic) return static_cast<long>(i);
    return -1;
}

// Counts include self, hence each + 1. CLOSE(1, 2) has most 1 and least 0, so the text reads
// "takes from 1 to 2 positional arguments but 3 were given".
void too_many(const std::string& cls, const std::vector<Param>& params, size_t given) {
    size_t most = positional_count(params), least = 0;
    for (size_t i = 0; i < most; ++i)
        if (!params[i].deflt) ++least;
    std::string takes = least == most ? std::to_string(most + 1)
                                      : "from " + std::to_string(least + 1) + " to " +
                                            std::to_string(most + 1);
    type_error(cls + ".__init__() takes " + takes + " positional argument" +
               (most + 1 == 1 && least == most ? "" : "s") + " but " +
               std::to_string(given + 1) + (given + 1 == 1 ? " was" : " were") + " given");
}

// Fills one slot per parameter, in table order: positionals, the variadic tuple, keywords,
// defaults, then float conversion. JS("a", 5, 6, sync=False) binds js to "a", args to (5, 6) and
// sync to False, and timeout takes its default.
Bound bind_arguments(const std::string& cls, const std::vector<Param>& params,
                     const py::args& args, const py::kwargs& kwargs) {
    Bound bound(params.size());
    size_t npos = positional_count(params);
    long var = variadic_index(params);
    size_t given = py::len(args);
    if (var < 0 && given > npos) too_many(cls, params, given);
    for (size_t i = 0; i < given && i < npos; ++i) bound[i] = args[i];
    // The variadic slot gets a tuple even when nothing is left over, so the check for missing
    // arguments below never reports it.
    if (var >= 0) {
        py::list rest;
        for (size_t i = npos; i < given; ++i) rest.append(args[i]);
        bound[var] = py::tuple(rest);
    }
    for (auto item : kwargs) {
        // Keywords stay Python texts: any name the interpreter accepts is
        // compared and shown without a conversion that could fail.
        py::object key = py::reinterpret_borrow<py::object>(item.first);
        // The variadic parameter is skipped, so its own name is refused as a keyword. Parameters
        // after it can be reached only by keyword.
        size_t i = 0;
        while (i < params.size() && (params[i].variadic || !key.equal(py::str(params[i].name)))) ++i;
        if (i == params.size())
            tessaly::raise_builtin(PyExc_TypeError,
                                   tessaly::format((cls + ".__init__() got an unexpected keyword "
                                                          "argument %r").c_str(), key));
        // This tests whether the slot is filled, not whether the value is truthy: an explicit None
        // or 0 counts as given.
        if (bound[i])
            type_error(cls + ".__init__() got multiple values for argument '" + params[i].name + "'");
        bound[i] = py::reinterpret_borrow<py::object>(item.second);
    }
    for (size_t i = 0; i < params.size(); ++i) {
        if (bound[i]) continue;
        if (!params[i].deflt)
            type_error(cls + ".__init__() missing 1 required " +
                       (i < npos ? "positional" : "keyword-only") + " argument: '" +
                       params[i].name + "'");
        bound[i] = made(*params[i].deflt);
    }
    // Runs after the defaults are in place, so given and default waits alike become floats: 5 is
    // stored as 5.0.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].to_float)
            bound[i] = tessaly::steal(PyNumber_Float(bound[i].ptr()));
    return bound;
}

// Extras run last, when the attributes are already set. They also receive the bound values, which
// is how GEOMETRY packs its four unstored parameters into _rect.
void construct(const std::string& cls, const std::vector<Param>& params, const Extras& extras,
               py::object self, const py::args& args, const py::kwargs& kwargs) {
    Bound bound = bind_arguments(cls, params, args, kwargs);
    for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].attr.empty()) self.attr(params[i].attr.c_str()) = bound[i];
    if (extras) extras(self, bound);
}

}  // namespace

Param required(const char* name, const char* attr) {
    return make_param(name, attr, std::nullopt, false, false);
}
Param optional(const char* name, py::object deflt, const char* attr) {
    return make_param(name, attr, default_of(deflt), false, false);
}
// Has no default, yet may be left out, since binding supplies an empty tuple.
Param variadic(const char* name, const char* attr) {
    return make_param(name, attr, std::nullopt, true, false);
}
// Callers always write timeout; only the attribute that holds it differs from command to command.
Param wait(const char* attr, double deflt) {
    return make_param("timeout", attr, Default(deflt), false, true);
}

// The lambda keeps its own copies of the table and extras, because it runs whenever an object is
// created, long after the caller's temporaries are gone.
void add_constructor(ClassBuilder& b, std::string cls, std::vector<Param> params, Extras extras) {
    b.init(
        [cls, params, extras](py::object self, py::args args, py::kwargs kwargs) {
            construct(cls, params, extras, self, args, kwargs);
        },
        py::arg("self"));
}

}  // namespace dsl
