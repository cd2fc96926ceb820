// The DSL core module: the order in which its names come into existence.
// Each part binds its own names (parts.hpp); this file only fixes the order,
// the imports and the three registries of the test model.
#include "common.hpp"
#include "parts.hpp"
#include "support.hpp"

namespace py = pybind11;

namespace {

// Every name a star import gives, in order. A name whose part has not been
// built is left out when the load ends (see finish_export_list).
const char* const EXPORTS[] = {
    "TEST", "SCRIPT", "SCOPE", "STEP", "LOOP", "WHILE", "FATAL", "ASSERT", "PAUSE",
    "ARG", "SKIP_TEST", "SKIP_STEP", "STOP_TEST", "PRINT", "WARNING", "IF", "SP", "FP",
    "NP", "Lazy", "Expression", "WebDSL", "map_selector", "apply", "scop_selector",
    "weigh_selector"};

// The registries exist once per process: a second initialisation would make
// a second set that half the system would never see.
bool initialised = false;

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

// The export list keeps its place in the module (bound before the
// functions), and names only what the load has bound.
void finish_export_list(tessaly::ModuleInit& init) {
    py::list names;
    for (const char* name : EXPORTS)
        if (py::hasattr(init.module, name)) names.append(py::str(name));
    init.module.attr("__all__") = py::tuple(names);
}

}  // namespace

TESSALY_MODULE_WITH_STATE(grammel, exec_grammel, grammel::Kit)

static void exec_grammel(tessaly::ModuleInit& init) {
    if (initialised) throw py::import_error("grammel can be initialised once per process");
    grammel::capture_module(init);               // the module's own names, read at call time

    bind_imports(init);                          // standard, selenium, trigger, toolkin,
                                                 // parameter, errors
    init.bind("__all__", export_list());

    // ---- module functions ----
    grammel::bind_pre_loader(init);              // _pre_loader
    grammel::bind_tokenizer(init);               // tokenizer
    grammel::bind_apply(init);                   // apply
    grammel::bind_selector_helpers(init);        // weigh_selector, map_selector

    // ---- tests ----
    init.bind("_TEST_SCOPE", py::list());
    init.bind("_TEST_IDS", py::dict());      // identifier index of _TEST_SCOPE
    grammel::bind_tag_process(init);             // tag_process
    grammel::bind_tests(init);                   // Tessaly, ScriptIterator, TEST

    // ---- scripts ----
    init.bind("_SCRIPT_SCOPE", py::dict());
    grammel::bind_scripts(init);                 // MetaScript, SCRIPT

    // ---- steps ----
    grammel::bind_steps(init);                   // MetaStep, STEP

    // ---- data scopes ----
    init.bind("_DATA_SCOPE", py::dict());
    grammel::bind_scope(init);                   // SCOPE
    grammel::bind_scop_selector(init);           // scop_selector

    // ---- deferred reads, unset values, lazy values and expressions ----
    grammel::bind_deferred(init);                // LazyArg, Nothing
    grammel::bind_lazy(init);                    // Lazy
    grammel::bind_expression(init);              // Expression

    // ---- statements ----
    grammel::bind_commands(init);                // BaseDsl, WebDSL
    grammel::bind_variables(init);               // ARG
    grammel::bind_flow(init);                    // LOOP, WHILE, IF
    grammel::bind_stops(init);                   // STOP_TEST, SKIP_TEST, SKIP_STEP
    grammel::bind_checks(init);                  // FATAL, ASSERT
    grammel::bind_messages(init);                // WARNING, PAUSE, PRINT

    // ---- element pointers ----
    grammel::bind_pointers(init);                // FP, SP

    // ---- scope pointer ----
    grammel::bind_scope_pointer(init);           // NP

    grammel::bind_source_position(init);         // _source_position
    finish_export_list(init);
    initialised = true;
}
