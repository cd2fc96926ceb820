/*
 * Builds metaclasses whose `__new__` files new classes in module-level mappings under a normalised
 * key, and gives them methods that answer from those mappings. RegistryMeta gathers the rules in
 * one RegistrySpec, which the bound functions share by pointer, so a rule added after the
 * constructor still counts when a class is made. The mappings are looked up by name on each call.
 * Tables are declared before the calls that refer to them, and build() finishes the type.
 * register_item stands apart: it registers a single item and arranges its removal should the
 * module's initialisation fail.
 */
#include "registry.hpp"

#include "pyops.hpp"
#include "raise.hpp"
#include "recursion.hpp"

namespace tessaly {

namespace {

// The key arrives lower-cased and stripped, so an entry of the spec has to be written that way:
// "Base" would never match the key "base".
bool is_unregistered(const RegistrySpec& spec, py::handle key) {
    for (const std::string& k : spec.unregistered)
        if (key.equal(py::str(k))) return true;
    return false;
}

bool takes(const RegistrySpec::Table& table, const Globals& g, py::handle cls) {
    if (table.base.empty()) return true;
    return is_subclass(cls, g[table.base.c_str()]);
}

// The registries are taken as they are bound, any mapping: one that a
// caller put in place of the dict is the one that grows.
py::tuple registered_names(const Globals& g, const std::string& attr) {
    return py::tuple(py::list(g[attr.c_str()].attr("keys")()));
}

// Text is normalised first, so " Foo " finds "foo" in any table. Anything else is judged by the
// first table alone: with a base, by descent from it, so a class that was never filed still
// counts; without one, by identity with a filed value.
bool is_registered(const RegistrySpec& spec, const Globals& g, py::handle cls, py::handle name) {
    if (PyUnicode_Check(name.ptr())) {
        py::object key = registry_key(name);
        for (const auto& table : spec.tables)
            if (contains(g[table.attr.c_str()], key)) return true;
        return false;
    }
    if (spec.tables.empty()) return false;
    const auto& first = spec.tables.front();
    if (!first.base.empty()) return is_subclass(name, g[first.base.c_str()]);
    for (py::handle value : g[first.attr.c_str()].attr("values")())
        if (value.is(name)) return true;
    return false;
}

// Text is looked up as written here: "Foo" misses a class filed as "foo".
bool is_registered_as_given(const RegistrySpec& spec, const Globals& g, const std::string& method,
                            const std::string& base, py::object cls, py::object name) {
    if (PyList_Check(name.ptr()) || PyTuple_Check(name.ptr())) {
        RecursionGuard guard(" while checking registered names");
        // Elements go back through the Python method, so an override on the class decides for them
        // too; an empty sequence gives true.
        for (py::handle element : py::iter(name))
            if (!truth(cls.attr(method.c_str())(element))) return false;
        return true;
    }
    if (PyUnicode_Check(name.ptr())) {
        for (const auto& table : spec.tables)
            if (contains(g[table.attr.c_str()], name)) return true;
        return false;
    }
    return is_subclass(name, g[base.c_str()]);
}

py::str class_name(py::object cls) { return str_of(cls.attr("__name__")); }

}  // namespace

py::object registry_key(py::handle name) {
    return str_of(name).attr("lower")().attr("strip")();
}

KeyedClass make_keyed_class(py::handle meta, py::handle name, py::handle bases,
                            py::dict class_dict, py::handle kwargs) {
    py::object key = registry_key(name);
    // Instances find the key through this entry, since the `__name__` of a type is not visible
    // from them. The caller's dict is changed in place.
    class_dict["__name__"] = key;
    return {key, type_new(meta, key, bases, class_dict, kwargs)};
}

py::object make_registered_class(const RegistrySpec& spec, const Globals& g, py::object meta,
                                 py::object name, py::object bases, py::dict class_dict,
                                 py::handle kwargs) {
    auto [key, made] = make_keyed_class(meta, name, bases, class_dict, kwargs);
    // The base classes stay out; they are also made before the names below
    // exist, so nothing further may be reached for them.
    if (is_unregistered(spec, key)) return made;
    // Called on the class itself, with no instance.
    if (!spec.only_if.empty() && !truth(made.attr(spec.only_if.c_str())())) return made;
    // The first table that takes the class ends the search, so a table without a base hides those
    // declared after it. A duplicate is sought in that table only, and a class no table takes is
    // returned unfiled.
    for (const auto& table : spec.tables) {
        if (!takes(table, g, made)) continue;
        py::object registry = g[table.attr.c_str()];
        if (contains(registry, key))
            raise_builtin(PyExc_ValueError,
                          format(table.duplicate.c_str(), table.as_written ? name : key));
        checked(PyObject_SetItem(registry.ptr(), key.ptr(), made.ptr()));
        break;
    }
    return made;
}

RegistryMeta::RegistryMeta(ModuleInit& init, const char* name)
    : g_(Globals::of(init.module)), spec_(std::make_shared<RegistrySpec>()),
      builder_(init.module, name) {
    builder_.base(type_type());
    std::shared_ptr<const RegistrySpec> spec = spec_;
    Globals g = g_;
    builder_.staticmethod(
        "__new__",
        [spec, g](py::object meta, py::object name, py::object bases, py::dict class_dict,
                  py::kwargs kwargs) {
            return make_registered_class(*spec, g, meta, name, bases, class_dict, kwargs);
        },
        py::arg("cls"), py::arg("name"), py::arg("bases"), py::arg("class_dict"));
}

RegistryMeta& RegistryMeta::registry(const char* attr, const char* duplicate, const char* base) {
    spec_->tables.push_back({attr, duplicate, base ? base : ""});
    return *this;
}

// Applies to the table added last; with none added, the index wraps around and at() throws.
RegistryMeta& RegistryMeta::refuse_as_written() {
    spec_->tables.at(spec_->tables.size() - 1).as_written = true;
    return *this;
}

RegistryMeta& RegistryMeta::unregistered(std::initializer_list<const char*> keys) {
    for (const char* k : keys) spec_->unregistered.emplace_back(k);
    return *this;
}

RegistryMeta& RegistryMeta::only_if(const char* method) {
    spec_->only_if = method;
    return *this;
}

// The first table's name is copied now, so registry() has to come before; later tables are not
// listed.
RegistryMeta& RegistryMeta::names(const char* method, bool as_list) {
    std::string attr = spec_->tables.at(0).attr;
    Globals g = g_;
    if (as_list)
        builder_.method(method, [g, attr](py::object cls) { return py::list(registered_names(g, attr)); });
    else
        builder_.method(method, [g, attr](py::object cls) { return registered_names(g, attr); });
    return *this;
}

RegistryMeta& RegistryMeta::has(const char* method) {
    std::shared_ptr<const RegistrySpec> spec = spec_;
    Globals g = g_;
    builder_.method(method, [spec, g](py::object cls, py::object name) {
        return is_registered(*spec, g, cls, name);
    }, py::arg("cls"), py::arg("name"));
    return *this;
}

RegistryMeta& RegistryMeta::has_exact(const char* method, const char* base) {
    std::shared_ptr<const RegistrySpec> spec = spec_;
    Globals g = g_;
    builder_.method(method, [spec, g, own = std::string(method), base = std::string(base)](
                                py::object cls, py::object name) {
        return is_registered_as_given(*spec, g, own, base, cls, name);
    }, py::arg("cls"), py::arg("name"));
    return *this;
}

py::object RegistryMeta::build() {
    builder_.method("__repr__", &class_name);
    builder_.alias("__str__", "__repr__");
    return builder_.build();
}

void register_item(ModuleInit& init, py::handle item) {
    py::object it = py::reinterpret_borrow<py::object>(item);
    it.attr("registrator")(it);
    // Set up only once the registrator has succeeded. The identity check leaves alone another item
    // filed under the same name.
    init.on_failure([it]() {
        py::object catalogue = py::module_::import("parameter").attr("_CONFIG_ITEM_DATA");
        py::object name = it.attr("name");
        if (contains(catalogue, name) && py::object(catalogue[name]).is(it))
            checked(PyObject_DelItem(catalogue.ptr(), name.ptr()));
    });
}

}  // namespace tessaly
