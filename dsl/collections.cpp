// The six classes of the collection commands, made in their order: the
// all-elements family (LazyAll, ExpAll, ALL), then the any-element family
// (LazyAny, ExpAny, ANY). The bases come from the DSL core through the
// module's own names, as do the collaborators (apply, is_collect,
// weigh_selector, Failed, re) read at call time.
#include "collections.hpp"
#include "dsl.hpp"

namespace dsl {

using namespace collection;

namespace {

void bind_family(tessaly::ModuleInit& init, const Globals& g, Meaning m, const char* lazy_name,
                 const char* node_name, const char* command_name, bool missing_fails) {
    ClassBuilder lazy(init.module, lazy_name);
    lazy.base(g["Lazy"]);
    add_collection_operators(lazy, g, node_name);
    py::object lazy_cls = lazy.build();
    init.bind(lazy_name, lazy_cls);

    ClassBuilder node(init.module, node_name);
    node.base(g["Expression"]).base(lazy_cls);
    add_evaluator(node, g, m, lazy_name);
    init.bind(node_name, node.build());

    ClassBuilder command(init.module, command_name);
    command.base(lazy_cls).base(g["WebDSL"]);
    add_command_members(command, g, command_name, missing_fails);
    init.bind(command_name, command.build());
}

}  // namespace

void bind_collections(tessaly::ModuleInit& init, const Globals& g) {
    bind_family(init, g, Meaning::All, "LazyAll", "ExpAll", "ALL", true);
    bind_family(init, g, Meaning::Any, "LazyAny", "ExpAny", "ANY", false);
}

}  // namespace dsl
