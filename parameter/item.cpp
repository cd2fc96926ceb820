// ItemConfig: the declaration of one configuration item, its refusals, its
// command-line switch and the copies handed to the entry script.
#include "parameter.hpp"

namespace parameter {

namespace {

// The twelve declaration fields, in the order they are stored.
constexpr const char* kFields[] = {"_name",      "_data_type", "_description", "_default",
                                   "_serialize", "_desirialize", "_validator", "_read_only",
                                   "_public",    "_key",        "_full_key",    "_help"};
// The same fields in the order of the constructor's arguments.
constexpr const char* kArguments[] = {"_name",       "_data_type", "_default",  "_description",
                                      "_serialize",  "_desirialize", "_validator", "_read_only",
                                      "_public",     "_key",       "_full_key", "_help"};

// A switch key is kept without the dashes it may have been written with.
py::str bare_key(py::handle key) {
    // The double dash has to be tried first: "--help" becomes "help" and "-h" becomes "h". In the
    // reverse order "--help" would lose one dash and stay "-help", which matches no reserved key.
    py::str k = str_of(key);
    if (truth(k.attr("startswith")("--"))) k = k[py::slice(py::int_(2), py::none(), py::none())];
    if (truth(k.attr("startswith")("-"))) k = k[py::slice(py::int_(1), py::none(), py::none())];
    return k;
}

// A data type may also be a tuple of classes, so callers test this before asking for a subclass
// relation, which is defined for classes only.
bool is_class(py::handle obj) { return PyType_Check(obj.ptr()); }

using tessaly::is_instance;
using tessaly::is_subclass;

// A value set is a class derived from Quillet.
bool is_value_set_type(const Globals& g, py::handle data_type) {
    return is_class(data_type) && is_subclass(data_type, g["Quillet"]);
}

// None and other falsy values pass, as they mean that no function was declared.
void check_callable(py::handle fn, const char* message) {
    if (truth(fn) && !PyCallable_Check(fn.ptr())) raise_message(PyExc_TypeError, py::str(message));
}

// Refuses a default that the item itself could not hold, in one of two ways: membership for a
// value set, otherwise the type and then the declared validator. An int item declared without a
// default is refused here, since the constructor's default "" is no int.
void check_default(const Globals& g, py::handle data_type, py::handle def, py::handle validator) {
    if (truth(g["is_quillet"](data_type))) {
        // "OFF" passes for a set that contains it; otherwise the message lists the set's keys.
        if (!contains(data_type, def)) {
            py::str names = py::str(", ").attr("join")(data_type.attr("_key"));
            raise_message(PyExc_ValueError, py::str("Поддерживаются значения: ") + names);
        }
        // A value set's default is judged by membership alone, so a declared validator is not run
        // on it.
        return;
    }
    // This also works for a tuple of classes, where an instance of one of them is enough. It runs
    // before the validator, which may thus rely on the type.
    if (!is_instance(def, data_type))
        raise_message(PyExc_ValueError, py::str("Значение по умолчанию не входит в заданный тип"));
    if (truth(validator) && !truth(validator(def)))
        raise_message(PyExc_ValueError, py::str("Значение по умолчанию не валидно"));
}

// Switch keys: only on public, writable items; never a reserved key nor one
// that another registered item uses. The keys are compared in their stored
// form, so "--help" is as reserved as "help".
void check_switch(const Globals& g, py::handle name, py::handle key, py::handle full_key,
                  bool read_only, bool is_public) {
    // Tested before the public flag, so an item that is both read-only and hidden gets this
    // message.
    if (read_only)
        raise_message(PyExc_ValueError,
                      py::str("Для параметра со статусом \"только чтение\" невозможно определить "
                              "параметр командной строки"));
    if (!is_public)
        raise_message(PyExc_ValueError,
                      py::str("Для скрытого параметра невозможно определить параметр командной "
                              "строки"));
    // Either key may be empty, since item_init calls this when at least one is given.
    py::str k = bare_key(key), fk = bare_key(full_key);
    py::object reserved = g["_std_keys"];
    for (py::str* each : {&k, &fk}) {
        // An empty key means no switch of that form and is not looked up.
        if (truth(*each) && contains(reserved, *each))
            raise_message(PyExc_KeyError,
                          py::str("Невозможно назначить зарезервированный ключ ") + *each);
    }
    // A snapshot: the items' attributes are read while the walk goes on.
    py::list items = tessaly::steal(PyDict_Values(g.dict_at("_CONFIG_ITEM_DATA").ptr()));
    for (py::handle entry : py::iter(items)) {
        py::object item = py::reinterpret_borrow<py::object>(entry);
        // An item of the same name is passed over, because copying an item runs the constructor
        // again. Without this, copying the registered THREADS would find its own "n" in use and
        // fail.
        if (py::object(item.attr("name")).equal(py::reinterpret_borrow<py::object>(name))) continue;
        py::object ik = item.attr("key"), ifk = item.attr("full_key");
        // Short keys are compared with short ones and full keys with full ones. The truth test
        // keeps two items that both lack a key from clashing over "".
        if (truth(ik) && ik.equal(k))
            raise_message(PyExc_KeyError, py::str("Ключ командной строки ") + k + py::str(" уже используется"));
        if (truth(ifk) && ifk.equal(fk))
            raise_message(PyExc_KeyError, py::str("Ключ командной строки ") + fk + py::str(" уже используется"));
    }
}

// Runs every check before the first field is set, so a refused declaration leaves no half-filled
// item. Name, description, help and switch keys are stored as text and the two flags as bools,
// whereas the data type, default and functions are stored as passed.
void item_init(const Globals& g, py::object self, py::object name, py::object data_type,
               py::object def, py::object description, py::object serialize,
               py::object deserialize, py::object validator, py::object read_only,
               py::object is_public, py::object key, py::object full_key, py::object help) {
    check_callable(serialize, "Сериалазатор должен быть унарной функцией");
    check_callable(deserialize, "Десериалазатор должен быть унарной функцией");
    check_callable(validator, "валидатор должен быть унарной функцией");
    // A tuple is let through for items that accept several types; its members are not examined
    // here.
    if (!is_class(data_type) && !PyTuple_Check(data_type.ptr()))
        raise_message(PyExc_TypeError, py::str("Тип данных должен быть классом"));
    check_default(g, data_type, def, validator);
    bool ro = truth(read_only), pub = truth(is_public);
    // An item with no switch skips these rules, which is how read-only and hidden items can be
    // declared at all.
    if (truth(key) || truth(full_key)) check_switch(g, name, key, full_key, ro, pub);

    // The order is that of kFields, with the description before the default, not that of the
    // constructor's arguments. The loop below pairs the two lists by index, so a field added or
    // moved in one must be added or moved in the other.
    py::object values[] = {str_of(name),  data_type,      str_of(description), def,
                           serialize,   deserialize,    validator,         py::bool_(ro),
                           py::bool_(pub), bare_key(key), bare_key(full_key), str_of(help)};
    for (size_t i = 0; i < std::size(kFields); ++i) self.attr(kFields[i]) = values[i];
}

// The check an item makes of its values when it declares no validator.
bool of_data_type(const Globals& g, py::handle item, py::object value) {
    // Read from the item at each check. A value set is tested by membership, for its values are
    // texts such as "OFF" and not instances of the class.
    py::object data_type = item.attr("_data_type");
    if (is_value_set_type(g, data_type)) return contains(data_type, value);
    return is_instance(value, data_type);
}

// The item is held where the collector sees it.
py::object default_validator(const Globals& g, py::object self) {
    // The function takes the item and the value. Binding it to the item leaves a function of one
    // argument, called just like a declared validator. The lambda captures only `g`; an item
    // captured in the C++ closure would be a reference Python's collector cannot trace.
    py::cpp_function check(
        [g](py::handle item, py::object value) { return of_data_type(g, item, value); },
        py::name("validator"), py::arg("item"), py::arg("value"));
    return tessaly::bind_held(check, self);
}

// The switch as the option strings and keyword arguments of one
// add_argument call of the standard parser.
py::tuple argument(const Globals& g, py::object self) {
    // Returns a pair of option strings and keyword arguments. THREADS gives ["-n", "--threads"]
    // with the metavar "THREADS", the type str and the default None.
    py::list options;
    py::dict kw;
    py::str key = self.attr("key"), full_key = self.attr("full_key");
    if (truth(key)) options.append(py::str("-") + key);
    if (truth(full_key)) options.append(py::str("--") + full_key);
    // An item without keys yields two empty containers, so callers must test the options before
    // using them.
    if (options.empty()) return py::make_tuple(options, kw);

    py::object help = self.attr("help");
    kw["help"] = truth(help) ? help : self.attr("description");
    // None lets an omitted switch be told apart from one given with a value.
    kw["default"] = py::none();
    py::object data_type = self.attr("data_type");
    // A flag takes no value, so it returns before the metavar, type and choices are set: the
    // parser's store_true action does not accept them. An omitted flag yields False, not None.
    if (is_class(data_type) && is_subclass(data_type, reinterpret_cast<PyObject*>(&PyBool_Type))) {
        kw["action"] = py::str("store_true");
        kw["default"] = py::bool_(false);
        return py::make_tuple(options, kw);
    }
    kw["metavar"] = self.attr("name");
    // The value stays text at this stage; the parser does not apply the item's deserializer.
    kw["type"] = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    if (is_value_set_type(g, data_type)) {
        py::list choices;
        // Iterating a value set yields pairs, and the first element of each is the text offered as
        // a choice. The parser compares choices exactly, so lower-case input is refused before an
        // upper-casing deserializer could see it.
        for (py::handle pair : data_type) choices.append(pair[py::int_(0)]);
        kw["choices"] = choices;
    }
    return py::make_tuple(options, kw);
}

// Any falsy value counts as absent, "" as well as None. The fallback is computed by the caller
// even when it is not used.
py::object field_or(py::object self, const char* field, py::object fallback) {
    py::object v = self.attr(field);
    return truth(v) ? v : fallback;
}

// Callers thus get a callable whether or not a validator was declared. The default one is built
// anew on each read, so two reads do not give the same object.
py::object item_validator(const Globals& g, py::object self) {
    py::object v = self.attr("_validator");
    return truth(v) ? v : default_validator(g, self);
}

// ItemConfig.registrator(*items): each item once in the catalogue; a name
// taken already is refused with KeyError.
void register_items(const Globals& g, py::object cls, py::args items) {
    // Items are added one at a time, so when one is refused those before it stay registered.
    // Passing the same item twice in one call fails on the second, because its name is then taken.
    py::dict registry = g.dict_at("_CONFIG_ITEM_DATA");
    for (py::handle item : items) {
        if (!is_instance(item, cls)) tessaly::raise_builtin(PyExc_TypeError, item);
        py::object name = item.attr("name");
        if (registry.contains(name))
            raise_message(PyExc_KeyError, str_of(name) + py::str(" - объект уже зарегистрирован!"));
        registry[name] = item;
    }
}

// Copies of the public items of the catalogue.
py::dict registered_data(const Globals& g) {
    // The deep copy calls each item's __deepcopy__, hence copy_item and the constructor with all
    // its checks. Hidden items are copied too and dropped afterwards. Setting attributes on a
    // returned copy leaves the registered item as it was.
    py::dict copies = g["deepcopy"](g["_CONFIG_ITEM_DATA"]);
    py::dict result;
    for (auto entry : tessaly::dict_items(copies))
        if (truth(entry.second.attr("public"))) result[entry.first] = entry.second;
    return result;
}

// Rebuilds the item through the constructor, with the values in kArguments order because they are
// passed by position. The underscored fields are read instead of the properties: `validator` would
// hand over a fallback bound to the original item, and the copy would then keep it as a declared
// one. Field values are shared with the original, not copied.
py::object copy_item(const Globals& g, py::object self) {
    py::list values;
    for (const char* f : kArguments) values.append(self.attr(f));
    return g["ItemConfig"](*values);
}

}  // namespace

// Builds the class whose constructor fills the underscored fields and whose properties read them,
// some with a fallback. The class must be bound before the catalogue is registered, and before an
// item is copied, as both look up ItemConfig by name.
void define_item_class(tessaly::ModuleInit& init, const Globals& g) {
    // Stands in for a missing serializer or deserializer, so that callers can apply either without
    // testing for None. One function serves all items.
    py::object identity = py::cpp_function([](py::object x) { return x; }, py::name("identity"),
                                           py::arg("x"));
    // The text form of an item is its description, or its name when the description is empty.
    auto printable = [](py::object self) -> py::object {
        return field_or(self, "_description", self.attr("_name"));
    };
    // The getter keeps only the pointer, so the name has to outlive the class; string literals do.
    auto field = [](const char* name) {
        return [name](py::object self) -> py::object { return self.attr(name); };
    };

    tessaly::ClassBuilder b(init.module, "ItemConfig");
    // The argument names and defaults below are the interface the catalogue rows rely on. Their
    // order must agree with kArguments, since copies are made by position.
    b.init(
         [g](py::object self, py::object name, py::object data_type, py::object def,
             py::object description, py::object serialize, py::object deserialize,
             py::object validator, py::object read_only, py::object is_public, py::object key,
             py::object full_key, py::object help) {
             item_init(g, self, name, data_type, def, description, serialize, deserialize,
                       validator, read_only, is_public, key, full_key, help);
         },
         py::arg("self"), py::arg("name"), py::arg("data_type"), py::arg("default") = py::str(""),
         py::arg("description") = py::str(""), py::arg("serialize") = py::none(),
         py::arg("desirialize") = py::none(), py::arg("validator") = py::none(),
         py::arg("read_only") = false, py::arg("public") = true, py::arg("key") = py::str(""),
         py::arg("full_key") = py::str(""), py::arg("help") = py::str(""))
        .method("__str__", printable)
        .alias("__repr__", "__str__")
        .property("name", field("_name"))
        .property("data_type", field("_data_type"))
        .property("default", field("_default"))
        .property("description", field("_description"))
        .property("read_only", field("_read_only"))
        .property("public", field("_public"))
        .property("serialize",
                  [identity](py::object self) { return field_or(self, "_serialize", identity); })
        .property("desirialize",
                  [identity](py::object self) { return field_or(self, "_desirialize", identity); })
        .property("validator", [g](py::object self) { return item_validator(g, self); })
        .property("key", [](py::object self) { return field_or(self, "_key", py::str("")); })
        .property("full_key",
                  [](py::object self) { return field_or(self, "_full_key", py::str("")); })
        .property("help", field("_help"))
        .property("argument", [g](py::object self) { return argument(g, self); })
        .classmethod("registrator",
                     [g](py::object cls, py::args items) { register_items(g, cls, items); })
        .classmethod("registr_data", [g](py::object cls) { return registered_data(g); })
        .method("__deepcopy__", [g](py::object self, py::object memo) { return copy_item(g, self); },
                py::arg("self"), py::arg("memo"));
    init.bind("ItemConfig", b.build());
}

}  // namespace parameter
