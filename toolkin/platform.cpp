// Host name in the system's three-word vocabulary, and program lookup along
// the search path.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

// Answers from the interpreter's own state: one function maps sys.platform to a fixed word or
// raises SystemError, the other turns a program name into a path, or an empty text when nothing
// matches.
py::object get_platform(const Globals& g) {
    // Read anew at every call.
    py::object id = g["sys"].attr("platform").attr("lower")();
    if (tessaly::contains(id, py::str("linux"))) return py::str("linux64");
    if (tessaly::contains(id, py::str("darwin"))) return py::str("mac-x64");
    for (const char* win : {"win32", "cygwin", "msys"})
        if (id.equal(py::str(win))) return py::str("win64");
    tessaly::raise_builtin(PyExc_SystemError,
                           py::str("Не поддерживаемая платформа ") + id);
}

py::object get_exec_prog(const Globals& g, py::object prog) {
    py::object os = g["os"];
    py::module_ path = py::module_::import("posixpath");
    py::object isfile = path.attr("isfile"), islink = path.attr("islink");
    // A prog that already names a file is returned as given, before PATH is looked up.
    if (truth(isfile(prog))) return prog;
    py::object search = os.attr("environ")[py::str("PATH")];
    for (py::handle piece : search.attr("split")(":")) {
        py::object candidate = path.attr("join")(piece, prog);
        // A link counts even when its target is gone: isfile follows links, islink does not.
        if (truth(isfile(candidate)) || truth(islink(candidate)))
            return candidate;
    }
    return py::str("");
}

}  // namespace toolkin
