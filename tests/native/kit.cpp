// The module kit of common/ (interpreter operations, the generator type,
// functions with attributes, the registry metaclass maker, catalogue items),
// bound into _commontest.
#include <string>

#include "common.hpp"

namespace py = pybind11;

namespace {

// Counts up from 0; a value sent in restarts the count there, a thrown
// ValueError is answered with "caught", close() is noted in the log.
py::object counting_step(long& next, long limit, py::handle held, const tessaly::Signal& s) {
    py::list log = py::reinterpret_borrow<py::list>(held);
    switch (s.how) {
        case tessaly::Resume::close:
            log.append("closed");
            s.raise();
        case tessaly::Resume::throw_in:
            if (!PyErr_GivenExceptionMatches(s.value.ptr(), PyExc_ValueError)) s.raise();
            log.append("thrown");
            return py::str("caught");
        case tessaly::Resume::send:
            if (!s.value.is_none()) next = s.value.cast<long>();
            break;
        case tessaly::Resume::next:
            break;
    }
    if (next >= limit) tessaly::finish(py::str("done"));
    return py::int_(next++);
}

py::object counter(long limit, py::list log) {
    return tessaly::make_generator(
        [next = 0L, limit](py::handle held, const tessaly::Signal& s) mutable {
            return counting_step(next, limit, held, s);
        },
        log);
}

// A step that answers close() with a value, as a generator that yields in
// its finally block.
py::object stubborn() {
    return tessaly::make_generator([](py::handle, const tessaly::Signal&) { return py::int_(1); });
}

// Each step calls `fn` (held) with the generator's own step running.
py::object calling(py::object fn) {
    return tessaly::make_generator(
        [](py::handle held, const tessaly::Signal& s) -> py::object { return py::reinterpret_borrow<py::object>(held)(); },
        fn);
}

// Holds `obj` for the garbage collector to see; yields it.
py::object holding(py::object obj) {
    return tessaly::make_generator(
        [](py::handle held, const tessaly::Signal& s) -> py::object {
            if (s.thrown()) s.raise();
            return py::reinterpret_borrow<py::object>(held);
        },
        obj);
}

py::object awaiting(py::object value) {
    return tessaly::make_awaitable(
        [](py::handle held) { return py::reinterpret_borrow<py::object>(held); }, value);
}

// Calls `fn` with `resource` closed on every path; `close_now` closes it
// before returning, so close()'s own error passes.
py::object with_closing(py::object resource, py::object fn, bool close_now) {
    tessaly::Closing guard(resource);
    py::object result = fn(guard.get());
    if (close_now) guard.close();
    return result;
}

py::object with_lock(py::object lock, py::object fn) {
    tessaly::LockGuard guard(lock);
    return fn();
}

// Answers with what it was called with: (args, kwargs).
py::object echo_call(py::args args, py::kwargs kwargs) { return py::make_tuple(args, kwargs); }

void context_raise(py::object context, py::object error) { tessaly::raise_in_context(context, error); }

// A class made with the builder's static and class methods: every
// interpreter allocation it needs can fail.
py::object build_class(py::handle module) {
    return tessaly::ClassBuilder(module, "Built")
        .staticmethod("twice", [](py::object v) { return v * py::int_(2); })
        .classmethod("made", [](py::object cls) { return cls; })
        .method("one", [](py::object self) { return 1; })
        .build();
}

// A class with one method per name, added in the order given (each answers
// its own name), then the aliases (pairs of new and existing name).
py::object class_of(py::handle module, py::list names, py::list aliases) {
    tessaly::ClassBuilder b(module, "Ordered");
    for (py::handle item : names) {
        std::string name = item.cast<std::string>();
        b.method(name.c_str(), [name](py::object) { return name; });
    }
    for (py::handle pair : aliases) {
        py::tuple both(py::reinterpret_borrow<py::object>(pair));
        b.alias(both[0].cast<std::string>().c_str(), both[1].cast<std::string>().c_str());
    }
    return b.build();
}

// A class whose __repr__ is the given callable, made a method.
py::object class_with_repr(py::handle module, py::object repr) {
    return tessaly::ClassBuilder(module, "Shown")
        .value("__repr__", tessaly::instance_method(repr))
        .build();
}

// The second metaclass kept by one module: a registry of "kits", its base
// class never registered, a class registered only when it answers `usable`.
void bind_registry(tessaly::ModuleInit& init) {
    init.bind("_KITS", py::dict());
    init.bind("_SPARES", py::dict());
    tessaly::RegistryMeta meta(init, "MetaKit");
    meta.registry("_KITS", "Набор с именем %s уже существует", "BaseKit")
        .registry("_SPARES", "Запас с именем %s уже существует")
        .unregistered({"basekit"})
        .only_if("usable")
        .names("get_names")
        .has("has_kit");
    py::object made = meta.build();
    init.bind("MetaKit", made);
    init.bind("BaseKit", tessaly::ClassBuilder(init.module, "BaseKit")
                             .meta(made)
                             .classmethod("usable", [](py::object cls) { return true; })
                             .build());
}

// A registry whose refusal names the class as written and whose check takes
// names already decoded.
void bind_exact_registry(tessaly::ModuleInit& init) {
    init.bind("_PARTS", py::dict());
    tessaly::RegistryMeta meta(init, "MetaPart");
    meta.registry("_PARTS", "Деталь с именем %s уже существует")
        .refuse_as_written()
        .unregistered({"basepart"})
        .has_exact("has_part", "BasePart");
    meta.names("get_names");
    py::object made = meta.build();
    init.bind("MetaPart", made);
    init.bind("BasePart", tessaly::ClassBuilder(init.module, "BasePart").meta(made).build());
}

}  // namespace

void bind_kit(tessaly::ModuleInit& init) {
    tessaly::Globals g = tessaly::Globals::of(init.module);
    init.def_fn("truth", &tessaly::truth);
    init.def_fn("contains", &tessaly::contains);
    init.def_fn("str_of", &tessaly::str_of);
    init.def_fn("printable", &tessaly::printable);
    init.def_fn("unpack", [](py::object value, size_t n) {
        py::list out;
        for (auto& item : tessaly::unpack(value, n)) out.append(item);
        return py::tuple(out);
    });
    init.def_fn("unpack_starred", [](py::object value, size_t n) {
        auto [items, rest] = tessaly::unpack_starred(value, n);
        py::list out;
        for (auto& item : items) out.append(item);
        out.append(rest);
        return py::tuple(out);
    });
    init.def_fn("percent", &tessaly::percent);
    init.def_fn("format", [](std::string t, py::object v) { return tessaly::format(t.c_str(), v); });
    init.def_fn("is_instance", &tessaly::is_instance);
    init.def_fn("is_subclass", &tessaly::is_subclass);
    init.def_fn("mask_password", &tessaly::mask_password);
    init.def_fn("strip_user_info", &tessaly::strip_user_info);
    init.def_fn("strip_user_info_in_text", &tessaly::strip_user_info_in_text);
    init.def_fn("compare", &tessaly::compare);
    init.def_fn("rich_compare", &tessaly::rich_compare);
    init.def_fn("has_attr", [](py::object obj, std::string name) { return tessaly::has_attr(obj, name.c_str()); });
    init.def_fn("attr_or", [](py::object obj, std::string name, py::object fallback) {
        return tessaly::attr_or(obj, name.c_str(), fallback);
    });
    init.def_fn("type_new", [](py::object meta, py::object name, py::object bases, py::object ns,
                               py::kwargs kw) { return tessaly::type_new(meta, name, bases, ns, kw); });
    init.def_fn("raise_in_context", &context_raise);
    init.def_fn("with_closing", &with_closing);
    init.def_fn("with_lock", &with_lock);
    init.bind("echo", tessaly::make_function(init.module, "echo", &echo_call));
    init.def_fn("counter", &counter);
    init.def_fn("stubborn", &stubborn);
    init.def_fn("calling", &calling);
    init.def_fn("holding", &holding);
    init.def_fn("awaiting", &awaiting);
    py::module_ module = init.module;
    init.def_fn("build_class", [module]() { return build_class(module); });
    init.def_fn("class_with_repr", [module](py::object repr) { return class_with_repr(module, repr); });
    init.def_fn("class_of", [module](py::list names, py::list aliases) {
        return class_of(module, names, aliases);
    });
    init.def_fn("own", [g](const char* name) { return g[name]; });
    bind_registry(init);
    bind_exact_registry(init);

    // A catalogue item, taken out again when this import fails.
    py::object os = py::module_::import("os");
    if (!os.attr("environ").attr("get")("TESSALY_COMMONTEST_ITEM").is_none()) {
        py::object item_config = py::module_::import("parameter").attr("ItemConfig");
        tessaly::register_item(init, item_config(py::str("KIT_ITEM"), py::module_::import("builtins").attr("str"),
                                                 py::str("")));
    }
}
