// The exceptions the system raises, in the order of their hierarchy; the
// export list names them all.
#include "errors.hpp"

namespace py = pybind11;

// Builds the exception tree in one pass: each class is created under a base that already exists
// and is bound in the module at once. Parents therefore come before their children, and the export
// list is gathered last from the names bound by then.
TESSALY_MODULE(errors, exec_errors)

static void exec_errors(tessaly::ModuleInit& init) {
    using errors::make_error;
    py::handle exc = PyExc_Exception;
    py::object test = make_error(init, "TestError", exc, "A failure inside a test.");
    // FatalError and Failed are siblings, so a handler for Failed does not catch FatalError, while
    // one for TestError catches both.
    make_error(init, "FatalError", test, "A failure that ends the test at once.");
    make_error(init, "Failed", test, "A check that did not hold.");
    py::object nothing = make_error(init, "NothingError", test,
                                    "A value was used that has not been set.");
    make_error(init, "SelectorError", test, "A selector that cannot be used.");
    make_error(init, "ActionError", test, "An action that cannot be performed.");
    make_error(init, "VarError", test, "A scope variable that cannot be read or set.");
    make_error(init, "Status400", test, "The page answered with a client error status.");
    make_error(init, "Status500", test, "The page answered with a server error status.");
    // From here on no class descends from TestError, so a handler for TestError lets these pass.
    make_error(init, "ParameterError", exc, "A configuration value that is refused.");
    make_error(init, "TestConfigError", exc, "A test script that declares something wrongly.");
    make_error(init, "EngineError", exc, "An object the run engine cannot execute.");
    make_error(init, "TriggerNothing", exc, "A trigger hook that is not implemented.");
    make_error(init, "ServerError", exc, "A remote server that cannot be used.");
    py::object browser = make_error(init, "BrowserError", exc, "A browser that cannot be used.");
    make_error(init, "BrowserVersionError", browser, "A browser version that cannot be had.");
    make_error(init, "AuthError", browser, "A log-in or log-out that failed.");
    make_error(init, "InstallError", browser, "A browser installation that failed.");

    // Only this class gets the method; it returns the first constructor argument, or None when
    // raised without any.
    errors::add_get_nothing(nothing);

    // The names are collected before __all__ is bound, so the list does not contain itself.
    py::list all;
    for (const auto& n : init.bound()) all.append(py::str(n));
    init.bind("__all__", py::tuple(all));
}
