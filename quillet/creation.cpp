// Building enumeration classes: the metaclass's class creation and the
// factory that calling any enumeration class runs instead of instantiation.
#include "quillet.hpp"

namespace quillet {

namespace {

// Exact type test: an instance of a str subclass does not pass.
bool exact_text(py::handle obj) { return Py_TYPE(obj.ptr()) == &PyUnicode_Type; }

// Inherited members follow the own ones, first base first; hidden names stay behind.
void add_inherited(const Globals& g, py::list kept, py::list names, py::list values) {
    // key_lists runs parallel to kept, so the index of a list is also the index of the base that
    // supplies its names.
    py::list key_lists;
    for (py::handle b : py::iter(kept)) key_lists.append(b.attr("keys")());
    py::object joined = g["concat"](key_lists);
    for (py::handle n : joined) {
        // names already holds the own members and grows in this loop, so an own member overrides
        // an inherited one and an earlier base wins over a later one. With bases (X, Y) and (Y, Z)
        // and own X, only Y from the first and Z from the second are added.
        if (hidden(n) || contains(names, n)) continue;
        Py_ssize_t i = 0;
        for (py::handle keys : py::iter(key_lists)) {
            if (contains(keys, n)) break;
            ++i;
        }
        py::object supplier = kept[py::int_(i < static_cast<Py_ssize_t>(py::len(kept)) ? i : 0)];
        values.append(supplier.attr(n));
        names.append(n);
    }
}

// mQuillet.__new__(cls, name, bases, dct, **args)
py::object create(const Globals& g, py::object cls, py::object name, py::object bases,
                  py::object dct) {
    py::object meta = g["mQuillet"];
    py::list kept;
    // Only enumeration bases survive. While Quillet itself is built there are none, so it gets an
    // empty `_key` and no explicit bases.
    for (py::handle b : bases)
        if (tessaly::is_instance(b, meta)) kept.append(b);

    py::list names;
    if (py::len(kept) > 0 && truth(dct)) {
        // Own member names in namespace order. A key with blanks at its ends
        // names the member by its stripped form and gives it its value.
        py::list own_names;
        py::dict origin;
        for (py::handle key : dct) {
            py::object bare = key.attr("strip")();
            // A single leading underscore is accepted here: such a name enters `_key`, though
            // keys() leaves it out.
            if (!member_name(bare) || contains(own_names, bare)) continue;
            own_names.append(bare);
            if (!bare.equal(key)) origin[bare] = key;
        }

        py::str nominis("__quillem_nominis__");
        if (contains(dct, nominis)) {
            py::object display = dct[nominis];
            if (exact_text(display)) name = display;
        }

        OrderSettings s = read_settings(dct);
        // With no order list and no key function, sorted() compares the names themselves, so B, A
        // in the namespace becomes A, B.
        py::list ordered = sort_names(own_names, s.order, s.key, s.reverse);

        // Every value is worked out before the namespace is touched.
        py::list values;
        for (py::handle n : py::iter(ordered)) {
            // An exact key wins over a padded one, whichever came first. With only " A " present,
            // origin leads from "A" back to " A ".
            py::object raw = contains(dct, n) ? py::object(dct[n]) : py::object(dct[origin[n]]);
            values.append(member_value(g, raw));
            names.append(n);
        }

        add_inherited(g, kept, names, values);

        for (size_t i = 0; i < py::len(names); ++i) dct[names[i]] = values[i];
    }
    // The queries read members and their order from this tuple, so it must list the same names
    // that were just stored.
    dct[py::str("_key")] = py::tuple(names);

    // Never derived from two enumerations at once: their members are merged.
    py::tuple final_bases = py::len(kept) >= 2 ? py::make_tuple(g["Quillet"]) : py::tuple(kept);
    return tessaly::type_new(cls, name, final_bases, dct);
}

// Quillet.__new__(cls, *arg, **args)
py::object factory(const Globals& g, py::object cls, py::args arg, py::kwargs args) {
    // A class whose `__call__` resolves to a bound Python method, such as a classmethod in its
    // body, answers the call itself. Otherwise the look-up ends at type's built-in `__call__`,
    // which fails this test.
    py::object call = cls.attr("__call__");
    if (PyMethod_Check(call.ptr())) return call(*arg, **args);

    py::object parts = g["pzUnpack"](arg, py::make_tuple(py::tuple(), py::str(""), py::tuple()));
    py::object data = parts[py::int_(0)];
    py::object name = parts[py::int_(1)];
    py::object base = parts[py::int_(2)];
    // Keyword arguments override the positional ones.
    if (args.contains("name")) name = args["name"];
    if (args.contains("base")) base = args["base"];

    if (!exact_text(name))
        tessaly::raise_builtin(PyExc_TypeError,
                               py::str("Наименование перечисления может быть только строкой"));
    for (py::handle item : data)
        if (!exact_text(item))
            tessaly::raise_builtin(PyExc_TypeError,
                                   py::str("Атрибуты перечисления могут быть только строками"));

    // Iteration order of a set of texts can change between runs; sorting fixes the member order
    // and yields a list for the branch below.
    if (PyAnySet_Check(data.ptr())) data = tessaly::builtin("sorted")(data);

    py::object ns = data;
    if (PyList_Check(data.ptr()) || PyTuple_Check(data.ptr())) {
        py::dict d;
        for (py::handle item : data)
            if (!d.contains(item)) d[item] = item;
        // The order entry keeps the given sequence from being sorted by name: ["B", "A"] gives
        // `_key` ("B", "A"). It also makes the namespace non-empty when data is empty, which
        // create needs before it merges inherited members.
        d[py::str("__ordo_quillet__")] = data;
        ns = d;
    }

    // Using the metaclass of the called class makes a call on a mutable enumeration build another
    // mutable one.
    py::object meta = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(cls.ptr())));
    if (py::len(name) == 0) name = cls.attr("__name__");
    // With no base given, the new class derives from the called one and so takes over its members.
    if (!truth(base)) base = py::make_tuple(cls);
    return meta(name, base, ns);
}

[[noreturn]] void refuse_new_attribute(py::object self, py::object attr, py::object val) {
    tessaly::raise_builtin(PyExc_AttributeError,
                           py::str("В перечисление запрещено добавлять новые атрибуты!"));
}

[[noreturn]] void refuse_removal(py::object self, py::object attr) {
    tessaly::raise_builtin(PyExc_AttributeError,
                           py::str("Из перечисления запрещено удалять атрибуты!"));
}

}  // namespace

void add_creation(tessaly::ClassBuilder& meta, const Globals& g) {
    // Class keyword arguments are accepted but dropped; they don't reach create.
    meta.staticmethod(
        "__new__",
        [g](py::object cls, py::object name, py::object bases, py::object dct, py::kwargs) {
            return create(g, cls, name, bases, dct);
        },
        py::arg("cls"), py::arg("name"), py::arg("bases"), py::arg("dct"));
}

void add_factory(tessaly::ClassBuilder& cls, const Globals& g) {
    // `c` is the class being called, so a derived enumeration passes itself as the default base
    // and name.
    cls.staticmethod("__new__", [g](py::object c, py::args arg, py::kwargs args) {
        return factory(g, c, arg, args);
    });
    cls.method("__setattr__", &refuse_new_attribute);
    cls.method("__delattr__", &refuse_removal);
}

}  // namespace quillet
