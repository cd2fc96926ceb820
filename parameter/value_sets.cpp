// The fixed vocabularies of the system, as ordered value sets.
#include "parameter.hpp"

#include <initializer_list>

namespace parameter {

namespace {

// An initializer_list doesn't own its strings: the arrays behind `members` live only as long as
// the `sets` array they initialize, so a ValueSet must not be kept after define_value_sets
// returns.
struct ValueSet {
    const char* name;
    const char* display;
    std::initializer_list<const char*> members;
};

}  // namespace

void define_value_sets(tessaly::ModuleInit& init) {
    const ValueSet sets[] = {
        {"TEST_STATUS", "Статусы тестов",
         {"UNKNOWN", "STARTED", "PASSED", "RETRO", "WARNING", "FAILED", "FATAL", "TIMEOUT",
          "ERROR", "XFAILED", "XPASSED", "SKIPPED", "STOPPED"}},
        {"COMMAND_STATUS", "Статусы команд",
         {"PASSED", "SKIPPED", "WARNING", "FAILED", "FATAL", "TIMEOUT", "ERROR", "SKIP_TEST",
          "STOPPED"}},
        {"RETRIES_MODE", "Режимы перезапуска", {"OFF", "ALL", "FLAKY", "CRITICAL", "BLOCKER"}},
        {"SEVERITY", "Важность", {"TRIVIAL", "MINOR", "NORMAL", "CRITICAL", "BLOCKER"}},
        {"LOAD_STRATEGY", "Способ определения загрузки страницы", {"NORMAL", "EAGER", "NONE"}},
        {"LOG_LEVEL", "Уровни логирования",
         {"OFF", "SEVERE", "WARNING", "INFO", "DEBUG", "ALL"}},
        {"LOG_TYPES", "Типы логов",
         {"BROWSER", "CLIENT", "DRIVER", "PERFORMANCE", "PROFILER", "SERVER"}},
        {"AUTH_METHOD", "Способы авторизации", {"OFF", "BASE", "DIGEST"}},
    };
    Globals g = Globals::of(init.module);
    // List order becomes member order, so position carries meaning: in LOG_LEVEL, "OFF" is 0 and
    // "SEVERE" is 1.
    for (const ValueSet& s : sets) {
        py::list members;
        for (const char* m : s.members) members.append(py::str(m));
        // The display text becomes the class's `__name__`, while the module binds the class under
        // `name`. `Quillet` is looked up in the module, so it must be bound before this runs.
        init.bind(s.name, g["Quillet"](members, py::str(s.display)));
    }
}

}  // namespace parameter
