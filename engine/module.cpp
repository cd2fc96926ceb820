// The run engine module: the order in which its names come into existence.
// Each concern binds its own names (engine.hpp); this file fixes the order
// and the imports.
#include "engine.hpp"

namespace py = pybind11;

namespace {

void bind_imports(tessaly::ModuleInit& init) {
    for (const char* name : {"os", "sys", "time", "copy", "asyncio", "inspect", "traceback",
                             "threading"})
        init.bind_import(name);
    init.bind_from("queue", "Queue");
    init.bind_from("types", "FunctionType");
    init.bind_from("urllib3.exceptions", "HTTPError");
    for (const char* name : {"WebDriverException", "TimeoutException", "NoSuchWindowException"})
        init.bind_from("selenium.common.exceptions", name);

    init.bind_from("browsers", "Browser");
    init.bind_from("report", "BaseReport");
    init.bind_from("navicor", "WebBrowser");
    for (const char* name : {"BaseTrigger", "CallTriggerObject"}) init.bind_from("trigger", name);
    for (const char* name : {"CONFIG", "TEST_STATUS", "COMMAND_STATUS"})
        init.bind_from("parameter", name);
    for (const char* name : {"is_collect", "udalit", "reduce", "normalize_url"})
        init.bind_from("toolkin", name);
    for (const char* name : {"TestError", "FatalError", "Status400", "Status500", "Failed",
                             "NothingError", "EngineError", "TriggerNothing", "ParameterError",
                             "TestConfigError"})
        init.bind_from("errors", name);
    for (const char* name :
         {"TEST", "SCRIPT", "STEP", "LOOP", "WHILE", "FATAL", "ASSERT", "IF", "PAUSE", "ARG",
          "WARNING", "PRINT", "SKIP_TEST", "SKIP_STEP", "STOP_TEST", "WebDSL", "Tessaly",
          "MetaScript", "Lazy", "Expression", "Nothing", "ScriptIterator", "MetaStep"})
        init.bind_from("grammel", name);
}

}  // namespace

TESSALY_MODULE(engine, exec_engine)

static void exec_engine(tessaly::ModuleInit& init) {
    tessaly::Globals g = tessaly::Globals::of(init.module);

    bind_imports(init);                          // standard library, urllib3, selenium,
                                                 // the system's modules, errors
    init.bind("__all__", py::make_tuple("loop"));
    init.bind("_REPORT_QUEUE", g["Queue"]());

    // ---- the action record ----
    engine::bind_test_title(init, g);            // test_title
    engine::bind_report_data(init, g);           // ReportData

    // ---- the browser pool ----
    engine::bind_browser_manager(init, g);       // BrowserManager

    // ---- the test runner ----
    engine::bind_engine(init, g);                // Engine

    // ---- worker names and threads ----
    engine::bind_thread_counter(init, g);        // thread_counter
    engine::bind_test_thread(init, g);           // TestThread
    engine::bind_reports_thread(init, g);        // ReportsThread

    // ---- the run entry ----
    engine::bind_run_entry_globals(init, g);             // _WORKER_DONE
    engine::bind_loop(init, g);                  // loop
    engine::bind_run_state_reset(init, g);       // _reset_run_state
    engine::register_worker_count(init, g);      // navicor._WORKER_COUNT
}
