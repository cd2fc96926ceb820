// Installed-browser version probes. Each runs one program from an argument
// list (never through a shell, so a path cannot run anything else), reads
// its standard output and picks the version number out of it.
#include <cerrno>

#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

// A browser that hangs on --version must not block the installation.
constexpr double kProbeSeconds = 15.0;

// Ends the child and everything it started (it leads its own session).
void kill_child(py::handle proc) {
    py::module_ os = py::module_::import("os");
    try {
        if (py::hasattr(os, "killpg"))
            os.attr("killpg")(proc.attr("pid"), py::module_::import("signal").attr("SIGKILL"));
        else
            proc.attr("kill")();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;  // already gone
    }
}

// The greatest run of digits and dots, by plain text order; "" for none.
py::object pick_version(py::handle output) {
    py::object text = output.attr("decode")("utf-8").attr("strip")();
    py::list runs = py::module_::import("re").attr("findall")("([0-9.]+)", text);
    if (runs.empty()) return py::str("");
    return py::module_::import("builtins").attr("max")(runs);
}

py::object run_and_pick(py::list argv) {
    py::module_ sp = py::module_::import("subprocess");
    py::object proc;
    try {
        proc = sp.attr("Popen")(argv, py::arg("stdout") = sp.attr("PIPE"),
                                py::arg("stderr") = sp.attr("DEVNULL"),
                                py::arg("start_new_session") = true);
    } catch (py::error_already_set& e) {
        // A program that cannot be started answers nothing, as a shell's
        // complaint on the discarded standard error would have.
        if (e.matches(PyExc_OSError)) {
            py::object err = e.value().attr("errno");
            if (!err.is_none()) {
                int code = py::cast<int>(err);
                if (code == ENOENT || code == EACCES || code == ENOEXEC || code == ENOTDIR ||
                    code == ELOOP || code == ENAMETOOLONG || code == EISDIR)
                    return py::str("");
            }
        }
        throw;
    }
    py::object output;
    try {
        output = proc.attr("communicate")(py::arg("timeout") = kProbeSeconds)[py::int_(0)];
    } catch (py::error_already_set& e) {
        bool timed_out = e.matches(sp.attr("TimeoutExpired"));
        kill_child(proc);
        proc.attr("communicate")();
        if (timed_out) return py::str("");
        throw;
    }
    return pick_version(output);
}

py::list argv_of(std::initializer_list<py::object> items) {
    py::list l;
    for (const auto& x : items) l.append(x);
    return l;
}

// PowerShell single-quoted literal: every kind of single quote doubled.
py::object ps_quote(py::object path) {
    for (const char* q : {"'", "\u2018", "\u2019", "\u201a", "\u201b"})
        path = path.attr("replace")(q, py::str(q) + py::str(q));
    return py::str("'") + path + py::str("'");
}

}  // namespace

py::object linux_browser_version(py::object binary_path) {
    if (!PyUnicode_Check(binary_path.ptr()))
        throw py::type_error("binary_path must be a text");
    return run_and_pick(argv_of({binary_path, py::str("--version")}));
}

py::object mac_browser_version(py::object app_path) {
    if (!PyUnicode_Check(app_path.ptr())) throw py::type_error("app_path must be a text");
    py::str app(".app");
    if (!tessaly::contains(app_path, app))
        return run_and_pick(argv_of({app_path, py::str("--version")}));
    py::object bundle = app_path;
    if (!py::cast<bool>(bundle.attr("endswith")(app))) {
        // The innermost bundle that holds the path.
        py::list pieces = bundle.attr("split")(app);
        bundle = app.attr("join")(pieces[py::slice(py::none(), py::int_(-1), py::none())]) + app;
    }
    return run_and_pick(
        argv_of({py::str("mdls"), py::str("-name"), py::str("kMDItemVersion"), bundle}));
}

py::object win_browser_version(py::object exe_path) {
    if (!truth(exe_path)) return py::make_tuple(exe_path, py::str(""));
    if (!PyUnicode_Check(exe_path.ptr())) throw py::type_error("exe_path must be a text");
    py::object path = exe_path;
    py::str bs("\\");
    if (!tessaly::contains(exe_path, py::str(":\\"))) {
        py::object name = exe_path.attr("split")(bs)[py::int_(0)];
        py::object environ = py::module_::import("os").attr("environ");
        if (tessaly::contains(environ, name)) {
            py::object value = environ[name].attr("replace")(bs, py::str("\\\\"));
            path = value + exe_path[py::slice(py::int_(py::len(name)), py::none(), py::none())];
        }
    }
    if (!py::cast<bool>(py::module_::import("os").attr("path").attr("isfile")(path)))
        return py::make_tuple(path, py::str(""));
    py::object script = py::str("(Get-ItemProperty -LiteralPath ") + ps_quote(path) +
                        py::str(").VersionInfo.FileVersion");
    py::object version = run_and_pick(argv_of({py::str("powershell"), py::str("-NoProfile"),
                                               py::str("-NonInteractive"), py::str("-Command"),
                                               script}));
    return py::make_tuple(path, version);
}

}  // namespace toolkin
