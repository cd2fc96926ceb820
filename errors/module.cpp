// The exceptions the system raises. Each takes its arguments as the
// interpreter's Exception does and keeps its message (its one argument) as
// the attribute `message`.
#include "common.hpp"

namespace {

namespace py = pybind11;

py::object make_error(tessaly::ModuleInit& init, const char* name, py::handle base,
                      const char* doc) {
    tessaly::ClassBuilder b(init.module, name);
    b.base(base).doc(doc);
    b.init([base = py::reinterpret_borrow<py::object>(base)](py::object self, py::args args) {
        py::module_::import("builtins").attr("Exception").attr("__init__")(self, *args);
        py::object message;
        if (args.size() == 1) message = args[0];
        else if (args.size() == 0) message = py::str("");
        else message = py::str(self);
        self.attr("message") = message;
    });
    py::object cls = b.build();
    init.bind(name, cls);
    return cls;
}

}  // namespace

TESSALY_MODULE(errors, exec_errors)

static void exec_errors(tessaly::ModuleInit& init) {
    py::handle exc = PyExc_Exception;
    py::object test = make_error(init, "TestError", exc, "A failure inside a test.");
    make_error(init, "FatalError", test, "A failure that ends the test at once.");
    make_error(init, "Failed", test, "A check that did not hold.");
    py::object nothing = make_error(init, "NothingError", test,
                                    "A value was used that has not been set.");
    make_error(init, "SelectorError", test, "A selector that cannot be used.");
    make_error(init, "ActionError", test, "An action that cannot be performed.");
    make_error(init, "VarError", test, "A scope variable that cannot be read or set.");
    make_error(init, "Status400", test, "The page answered with a client error status.");
    make_error(init, "Status500", test, "The page answered with a server error status.");
    make_error(init, "ParameterError", exc, "A configuration value that is refused.");
    make_error(init, "TestConfigError", exc, "A test script that declares something wrongly.");
    make_error(init, "EngineError", exc, "An object the run engine cannot execute.");
    make_error(init, "TriggerNothing", exc, "A trigger hook that is not implemented.");
    make_error(init, "ServerError", exc, "A remote server that cannot be used.");
    py::object browser = make_error(init, "BrowserError", exc, "A browser that cannot be used.");
    make_error(init, "BrowserVersionError", browser, "A browser version that cannot be had.");
    make_error(init, "AuthError", browser, "A log-in or log-out that failed.");
    make_error(init, "InstallError", browser, "A browser installation that failed.");

    // The unset value (or message) NothingError was raised with.
    nothing.attr("get_nothing") = tessaly::instance_method(py::cpp_function(
        [](py::object self) -> py::object {
            py::tuple args = self.attr("args");
            return args.size() ? py::object(args[0]) : py::object(py::none());
        },
        py::name("get_nothing")));

    py::list all;
    for (const auto& n : init.bound()) all.append(py::str(n));
    init.bind("__all__", py::tuple(all));
}
