// The six classes of the collection commands, made in their order: the
// all-elements family (LazyAll, ExpAll, ALL), then the any-element family
// (LazyAny, ExpAny, ANY). The bases come from the DSL core through the
// module's own names.
#include "collections.hpp"

namespace dsl {

using namespace collection;

namespace {

// The names the collection classes read at call time; bound here when the
// module has not bound them itself.
void bind_collaborators(tessaly::ModuleInit& init, const Globals& g) {
    for (const char* name : {"Lazy", "Expression", "WebDSL", "apply", "weigh_selector"})
        if (!g.has(name)) init.bind_from("grammel", name);
    if (!g.has("is_collect")) init.bind_from("toolkin", "is_collect");
    if (!g.has("Failed")) init.bind_from("errors", "Failed");
    if (!g.has("re")) init.bind_import("re");
}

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
    bind_collaborators(init, g);
    bind_family(init, g, Meaning::All, "LazyAll", "ExpAll", "ALL", true);
    bind_family(init, g, Meaning::Any, "LazyAny", "ExpAny", "ANY", false);
}

}  // namespace dsl
