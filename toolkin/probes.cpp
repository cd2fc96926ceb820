// Installed-browser version probes. Each runs one program from an argument
// list (never through a shell, so a path cannot run anything else), reads
// its standard output and picks the version number out of it.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

// A version is one short line: a program that prints more is not read on,
// so a chatty one cannot grow this process.
constexpr std::size_t kProbeBytes = 64 * 1024;
// How often a probe's wait looks whether its worker was told to stop.
constexpr double kLook = 0.05;

// Ends the child and everything it started (it leads its own session).
void kill_child(const Globals& g, py::handle proc) {
    py::object os = g["os"];
    try {
        if (tessaly::has_attr(os, "killpg"))
            os.attr("killpg")(proc.attr("pid"), py::module_::import("signal").attr("SIGKILL"));
        else
            proc.attr("kill")();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;  // already gone
    }
}

// The greatest run of digits and dots, by plain text order; "" for none.
py::object pick_version(const Globals& g, py::handle output) {
    py::object text = output.attr("decode")("utf-8").attr("strip")();
    py::list runs = g["re"].attr("findall")("([0-9.]+)", text);
    if (runs.empty()) return py::str("");
    return tessaly::builtin("max")(runs);
}

// A read cut at the limit may end inside a character: the incomplete
// sequence is dropped, so that the decoding judges only what was printed.
void drop_cut_character(std::string& out) {
    std::size_t n = out.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        auto c = static_cast<unsigned char>(out[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) out.resize(n - back);
        return;
    }
}

// At most kProbeBytes of the pipe `fd`, until its end; None when the
// program has neither ended its output nor filled the limit in `seconds`,
// or when the worker that asked is told to stop meanwhile.
py::object read_bounded(int fd, double seconds) {
    tessaly::Poll poll(seconds);
    std::string out;
    char buf[8192];
    while (out.size() < kProbeBytes) {
        if (poll.expired()) return py::none();
        auto wait = static_cast<int>(std::ceil(poll.left(kLook) * 1000.0));
        ssize_t n = -1;
        int failure = 0;
        {
            py::gil_scoped_release nogil;
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, wait);
            if (ready > 0) n = ::read(fd, buf, std::min(sizeof buf, kProbeBytes - out.size()));
            if (ready < 0 || (ready > 0 && n < 0)) failure = errno;
            if (ready == 0) n = -2;
        }
        if (n == -2 || (n < 0 && failure == EINTR)) {
            // Between the waits an interrupt (Ctrl+C) reaches Python code,
            // and a pause of nothing tells whether the worker was stopped.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (!poll.pause(0.0)) return py::none();
            continue;
        }
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (out.size() >= kProbeBytes) drop_cut_character(out);
    return py::bytes(out);
}

py::object run_and_pick(const Globals& g, py::list argv) {
    py::object sp = g["subprocess"];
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
        // Read at each probe: the module's _PROBE_TIMEOUT (see module.cpp).
        double limit = py::cast<double>(g["_PROBE_TIMEOUT"]);
        output = read_bounded(proc.attr("stdout").attr("fileno")().cast<int>(), limit);
    } catch (...) {
        kill_child(g, proc);
        proc.attr("wait")();
        {
            // The pipe goes with the child; the error that came first passes out.
            tessaly::Closing pipe(proc.attr("stdout"));
        }
        throw;
    }
    // Whatever the child still does after its answer is not waited for.
    kill_child(g, proc);
    proc.attr("wait")();
    proc.attr("stdout").attr("close")();
    if (output.is_none()) return py::str("");  // hung: no answer
    return pick_version(g, output);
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

py::object linux_browser_version(const Globals& g, py::object binary_path) {
    if (!PyUnicode_Check(binary_path.ptr()))
        throw py::type_error("binary_path must be a text");
    return run_and_pick(g, argv_of({binary_path, py::str("--version")}));
}

py::object mac_browser_version(const Globals& g, py::object app_path) {
    if (!PyUnicode_Check(app_path.ptr())) throw py::type_error("app_path must be a text");
    py::str app(".app");
    if (!tessaly::contains(app_path, app))
        return run_and_pick(g, argv_of({app_path, py::str("--version")}));
    py::object bundle = app_path;
    if (!truth(bundle.attr("endswith")(app))) {
        // The innermost bundle that holds the path.
        py::list pieces = bundle.attr("split")(app);
        bundle = app.attr("join")(pieces[py::slice(py::none(), py::int_(-1), py::none())]) + app;
    }
    return run_and_pick(g,
        argv_of({py::str("mdls"), py::str("-name"), py::str("kMDItemVersion"), bundle}));
}

py::object win_browser_version(const Globals& g, py::object exe_path) {
    if (!truth(exe_path)) return py::make_tuple(exe_path, py::str(""));
    if (!PyUnicode_Check(exe_path.ptr())) throw py::type_error("exe_path must be a text");
    py::object path = exe_path;
    py::str bs("\\");
    if (!tessaly::contains(exe_path, py::str(":\\"))) {
        py::object name = exe_path.attr("split")(bs)[py::int_(0)];
        py::object environ = g["os"].attr("environ");
        if (tessaly::contains(environ, name)) {
            py::object value = environ[name].attr("replace")(bs, py::str("\\\\"));
            path = value + exe_path[py::slice(py::int_(py::len(name)), py::none(), py::none())];
        }
    }
    if (!truth(g["os"].attr("path").attr("isfile")(path)))
        return py::make_tuple(path, py::str(""));
    py::object script = py::str("(Get-ItemProperty -LiteralPath ") + ps_quote(path) +
                        py::str(").VersionInfo.FileVersion");
    py::object version = run_and_pick(g, argv_of({py::str("powershell"), py::str("-NoProfile"),
                                               py::str("-NonInteractive"), py::str("-Command"),
                                               script}));
    return py::make_tuple(path, version);
}

}  // namespace toolkin
