// The DSL core module. Each part binds its own names (parts.hpp); the exec
// step calls them in the order in which the names exist, since a part may
// read a name bound before it (Expression derives from Lazy), and binds the
// imports and the registries of the test model.
#include "common.hpp"
#include "parts.hpp"
#include "support.hpp"

namespace py = pybind11;

namespace {

// Every name a star import gives, in order.
const char* const EXPORTS[] = {
    "TEST", "SCRIPT", "SCOPE", "STEP", "LOOP", "WHILE", "FATAL", "ASSERT", "PAUSE",
    "ARG", "SKIP_TEST", "SKIP_STEP", "STOP_TEST", "PRINT", "WARNING", "IF", "SP", "FP",
    "NP", "Lazy", "Expression", "WebDSL", "map_selector", "apply", "scop_selector",
    "weigh_selector"};

void bind_imports(tessaly::ModuleInit& init) {
    for (const char* name : {"os", "re", "uuid", "time", "copy", "traceback", "collections"})
        init.bind_import(name);
    for (const char* name : {"BuiltinFunctionType", "FunctionType", "MethodType"})
        init.bind_from("types", name);
    init.bind_from("selenium.webdriver.remote.webelement", "BaseWebElement");
    init.bind_from("trigger", "BaseTrigger");
    for (const char* name : {"is_collect", "get_arity", "reduce"}) init.bind_from("toolkin", name);
    for (const char* name : {"CONFIG", "TEST_STATUS", "SEVERITY", "RETRIES_MODE"})
        init.bind_from("parameter", name);
    for (const char* name : {"Failed", "FatalError", "TestError", "VarError", "SelectorError",
                             "TestConfigError", "NothingError"})
        init.bind_from("errors", name);
}

py::tuple export_list() {
    py::list names;
    for (const char* name : EXPORTS) names.append(py::str(name));
    return py::tuple(names);
}

// __all__ is bound before the functions, where the namespace lists it, and
// set again at the end to the names the exec step has bound.
void finish_export_list(tessaly::ModuleInit& init) {
    py::list names;
    for (const char* name : EXPORTS)
        if (tessaly::has_attr(init.module, name)) names.append(py::str(name));
    init.module.attr("__all__") = py::tuple(names);
}

}  // namespace

TESSALY_MODULE_WITH_STATE(grammel, exec_grammel, grammel::Kit)

static void exec_grammel(tessaly::ModuleInit& init) {
    grammel::attach_module(init);
    // What the binders run (class bodies, default values) reads the module
    // being made.
    grammel::Entered in(tessaly::module_state<grammel::Kit>(init.module.ptr())->globals());

    bind_imports(init);
    init.bind("__all__", export_list());

    grammel::bind_pre_loader(init);
    grammel::bind_tokenizer(init);
    grammel::bind_apply(init);
    grammel::bind_selector_helpers(init);

    init.bind("_TEST_SCOPE", py::list());
    init.bind("_TEST_IDS", py::dict());  // identifier index of _TEST_SCOPE
    grammel::bind_tag_process(init);
    grammel::bind_tests(init);

    init.bind("_SCRIPT_SCOPE", py::dict());
    grammel::bind_scripts(init);
    grammel::bind_steps(init);

    init.bind("_DATA_SCOPE", py::dict());
    grammel::bind_scope(init);
    grammel::bind_scop_selector(init);

    grammel::bind_deferred(init);
    grammel::bind_lazy(init);
    grammel::bind_expression(init);

    grammel::bind_commands(init);
    grammel::bind_variables(init);
    grammel::bind_flow(init);
    grammel::bind_stops(init);
    grammel::bind_checks(init);
    grammel::bind_messages(init);

    grammel::bind_pointers(init);
    grammel::bind_scope_reference(init);

    grammel::bind_source_position(init);
    finish_export_list(init);
}
