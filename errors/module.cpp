// The exceptions the system raises. Each takes its arguments as the
// interpreter's Exception does and keeps its message (its one argument) as
// the attribute `message`.
#include "common.hpp"
#include "interp.hpp"

namespace {

namespace py = pybind11;

// BaseException.__init__(self, *args), then `message`: the one argument, ""
// for none, the interpreter's text of several. The initialisation goes on to
// the classes past the interpreter's exceptions in the instance's order, so a
// mixin named after an error class (class E(Failed, Mixin)) is initialised
// too. The positional arguments are the exception's own; the mixin gets the
// keywords, which BaseException takes none of.
void init_error(py::object self, py::args args, py::kwargs kwargs) {
    py::handle base = PyExc_BaseException;
    base.attr("__init__")(self, *args);
    py::object message;
    if (args.size() == 1) message = args[0];
    else if (args.size() == 0) message = py::str("");
    else message = tessaly::str_of(self);
    self.attr("message") = message;
    py::tuple mro = py::type::handle_of(self).attr("__mro__");
    std::size_t i = 0;
    while (i < mro.size() && mro[i].ptr() != base.ptr()) ++i;
    py::handle object = reinterpret_cast<PyObject*>(&PyBaseObject_Type);
    for (++i; i < mro.size(); ++i) {
        PyObject* own = tessaly::interp::type_dict(reinterpret_cast<PyTypeObject*>(mro[i].ptr()));
        if (!own || !tessaly::contains(own, py::str("__init__"))) continue;
        if (mro[i].ptr() == object.ptr()) break;
        py::module_::import("builtins").attr("super")(base, self).attr("__init__")(**kwargs);
        return;
    }
    if (kwargs.size()) {
        PyErr_Format(PyExc_TypeError, "%s() takes no keyword arguments",
                     Py_TYPE(self.ptr())->tp_name);
        throw py::error_already_set();
    }
}

// The unset value (or message) NothingError was raised with.
py::object get_nothing(py::object self) {
    py::tuple args = self.attr("args");
    return args.size() ? py::object(args[0]) : py::object(py::none());
}

py::object make_error(tessaly::ModuleInit& init, const char* name, py::handle base,
                      const char* doc) {
    tessaly::ClassBuilder b(init.module, name);
    b.base(base).doc(doc);
    b.init(&init_error);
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

    nothing.attr("get_nothing") =
        tessaly::instance_method(py::cpp_function(&get_nothing, py::name("get_nothing")));

    py::list all;
    for (const auto& n : init.bound()) all.append(py::str(n));
    init.bind("__all__", py::tuple(all));
}
