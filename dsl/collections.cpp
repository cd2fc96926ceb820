// Element-collection expressions: ALL (every element found) and ANY (at
// least one), their lazy layers LazyAll and LazyAny, and the expression
// nodes ExpAll and ExpAny. This file holds their declarations (bases and
// constructors); the operators, evaluation and checks are built here when
// the collection expressions come.
#include "dsl.hpp"

namespace dsl {

namespace {

py::object lazy_layer(ModuleInit& init, const Globals& g, const char* name) {
    ClassBuilder b(init.module, name);
    b.base(g["Lazy"]);
    return b.build();
}

py::object node(ModuleInit& init, const Globals& g, const char* name, py::handle layer) {
    ClassBuilder b(init.module, name);
    b.base(g["Expression"]).base(layer);
    return b.build();
}

py::object getter(ModuleInit& init, const Globals& g, const char* name, py::handle layer) {
    ClassBuilder b(init.module, name);
    b.base(layer).base(g["WebDSL"]);
    add_constructor(b, name,
                    {required("selector"), optional("properties", py::str("")),
                     optional("displayed", py::bool_(false)), optional("strip", py::bool_(true)),
                     wait("_wait_timeout")});
    return b.build();
}

}  // namespace

void bind_collections(ModuleInit& init, const Globals& g) {
    py::object lazy_all = lazy_layer(init, g, "LazyAll");
    init.bind("LazyAll", lazy_all);
    init.bind("ExpAll", node(init, g, "ExpAll", lazy_all));
    init.bind("ALL", getter(init, g, "ALL", lazy_all));
    py::object lazy_any = lazy_layer(init, g, "LazyAny");
    init.bind("LazyAny", lazy_any);
    init.bind("ExpAny", node(init, g, "ExpAny", lazy_any));
    init.bind("ANY", getter(init, g, "ANY", lazy_any));
}

}  // namespace dsl
