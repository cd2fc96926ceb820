// Registries of extension classes. A registry metaclass makes each class
// under its registry key (the class name lower-cased, then stripped), which
// is also put into the class namespace as __name__, so the class and its
// objects answer the key; it registers the class in a dict bound in the
// module, and refuses a second class of that key with ValueError. Its
// printable form (repr and str of a class) is the key.
//
//   tessaly::RegistryMeta meta(init, "MetaTrigger");
//   meta.registry("_TRIGGERS", "Триггер с именем %s уже существует")
//       .unregistered({"basetrigger", "triggerstr"})
//       .names("get_names");
//   meta.builder().method("has_trigger", ...);   // anything else
//   init.bind("MetaTrigger", meta.build());
//
// `__new__` comes first in the metaclass, then the members in the order the
// chain adds them, then `__repr__` and `__str__`.
//
// The registry dicts and base classes are module attributes read when a
// class is made, so a registry replaced in a test is the one that is used.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "classes.hpp"
#include "globals.hpp"
#include "module.hpp"

namespace tessaly {

namespace py = pybind11;

// The key a class is registered under: str(name).lower().strip().
py::object registry_key(py::handle name);

struct KeyedClass {
    py::object key;
    py::object cls;
};

// type.__new__(meta, key, bases, class_dict, **kwargs), with __name__ set to
// the key.
KeyedClass make_keyed_class(py::handle meta, py::handle name, py::handle bases,
                            py::dict class_dict, py::handle kwargs = py::handle());

// What a registry metaclass does when it makes a class.
struct RegistrySpec {
    struct Table {
        std::string attr;       // module attribute holding the dict
        std::string duplicate;  // ValueError message, "%s" is the key
        std::string base;       // module attribute of the base class whose
                                // subclasses go here; empty: every class
        bool as_written = false;  // the refusal names the class as written
    };
    std::vector<Table> tables;            // the first that takes a class has it
    std::vector<std::string> unregistered;  // keys of the base classes
    std::string only_if;                  // a class method: registered only when true
};

class RegistryMeta {
public:
    RegistryMeta(ModuleInit& init, const char* name);

    // A registry: the module attribute holding its dict, the message that
    // refuses a second class of one key, and (optionally) the module
    // attribute of the base class whose subclasses it takes.
    RegistryMeta& registry(const char* attr, const char* duplicate, const char* base = nullptr);
    // The refusal of the registry added last names the class as its class
    // statement wrote it, not by its key.
    RegistryMeta& refuse_as_written();
    // Keys of classes never registered (the base classes the module makes).
    RegistryMeta& unregistered(std::initializer_list<const char*> keys);
    // A class is registered only when this class method answers true
    // (`system_support`: an extension for another platform stays out).
    RegistryMeta& only_if(const char* method);
    // A method giving the first registry's keys in registration order, as a
    // tuple (or a list).
    RegistryMeta& names(const char* method = "get_names", bool as_list = false);
    // A method answering whether a name is registered: a text when its key
    // is in a registry, anything else when it is a subclass of the first
    // registry's base (or one of its classes, without a base).
    RegistryMeta& has(const char* method);
    // The same for names already decoded: a text when it is a key exactly as
    // given, a list or tuple when the method (read from the class, so an
    // override is seen) answers true for each element, anything else when it
    // is a subclass of the module attribute `base`.
    RegistryMeta& has_exact(const char* method, const char* base);

    // The metaclass being made, for the module's own methods.
    ClassBuilder& builder() { return builder_; }
    py::object build();

private:
    Globals g_;
    std::shared_ptr<RegistrySpec> spec_;
    ClassBuilder builder_;
};

// The class a registry metaclass makes (its __new__), for a metaclass that
// needs its own __new__ around it.
py::object make_registered_class(const RegistrySpec& spec, const Globals& g, py::object meta,
                                 py::object name, py::object bases, py::dict class_dict,
                                 py::handle kwargs = py::handle());

// Adds a configuration item to `parameter`'s catalogue (ItemConfig's
// registrator) and takes it out again when the module's import fails later.
void register_item(ModuleInit& init, py::handle item);

}  // namespace tessaly
