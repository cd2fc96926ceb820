// The browser pool: one session per attempt, either new and closed after
// the attempt, or (CONFIG.VACUUM) cleaned after the attempt and kept for the
// next test on that browser. In pooling mode the manager itself stands in
// for its session and forwards every attribute it lacks.
#include "engine.hpp"

namespace engine {

namespace {

bool pooling(const Globals& g) { return truth(g["CONFIG"].attr("VACUUM")); }

// The managed session as the instance holds it; None when it holds none.
py::object held(py::handle self) {
    py::dict d = self.attr("__dict__");
    if (!d.contains("_browser")) return py::none();
    return d["_browser"];
}

void manager_init(const Globals& g, py::object self, py::object browser_name) {
    if (!pooling(g)) {
        self.attr("_browser") = g["Browser"](browser_name);
        return;
    }
    self.attr("_browser") = py::none();
    py::object taken = py::none();
    {
        tessaly::LockGuard lock(self.attr("_POOL_LOCK"));
        // The pool as it is bound (any mapping of lists): never a copy, so
        // what is taken leaves it.
        py::object pool = self.attr("_POOL_BROWSER");
        if (tessaly::contains(pool, browser_name)) {
            py::object idle = pool[browser_name];
            // Last handed back, first taken.
            if (py::len(idle) > 0) taken = idle.attr("pop")();
        }
    }
    // A session closed while it was idle is dropped.
    if (!truth(taken)) taken = g["Browser"](browser_name);
    self.attr("_browser") = taken;
}

void manager_vacuum(const Globals& g, py::object self) {
    py::object browser = held(self);
    auto failure = caught([&] {
        browser.attr("vacuum")();
        py::object base_url = g["CONFIG"].attr("BASE_URL");
        if (truth(base_url))
            browser.attr("get_url")(base_url);
        else
            browser.attr("refresh")();
    });
    if (!failure) return;
    if (!failure->matches(g["WebDriverException"]) && !failure->matches(g["TestError"]))
        throw std::move(*failure);
    // A session that cannot be cleaned is given up for a new one.
    py::object name = browser.attr("browser_name");
    browser.attr("sync_close")();
    self.attr("_browser") = g["Browser"](name);
}

py::object manager_enter(const Globals& g, py::object self) {
    if (pooling(g)) return self;
    return held(self).attr("__enter__")();
}

py::object manager_exit(const Globals& g, py::object self, py::args arg, py::kwargs args) {
    if (!pooling(g)) {
        py::dict options(args);
        options["vacuum"] = py::bool_(false);
        return held(self).attr("__exit__")(*arg, **options);
    }
    // A session that was closed during the attempt (a stopped test) is not
    // cleaned and not listed: the pool holds only sessions that work.
    if (!truth(held(self))) {
        self.attr("_handed_back") = held(self);
        self.attr("_browser") = py::none();
        return py::none();
    }
    // Cleaned already when its test closed (the engine does it then).
    py::dict own = self.attr("__dict__");
    if (!own.contains("_cleaned") || !truth(own["_cleaned"])) self.attr("vacuum")();
    py::object browser = held(self);
    py::object name = browser.attr("browser_name");
    tessaly::LockGuard lock(self.attr("_POOL_LOCK"));
    py::object pool = self.attr("_POOL_BROWSER");
    if (!tessaly::contains(pool, name)) pool[name] = py::list();
    pool[name].attr("append")(browser);
    self.attr("_handed_back") = browser;
    self.attr("_browser") = py::none();
    return py::none();
}

py::object manager_getattr(py::object self, py::object attr) {
    py::dict d = self.attr("__dict__");
    if (!d.contains("_browser")) {
        // Not constructed (a copy made without __init__): nothing to forward to.
        PyErr_SetObject(PyExc_AttributeError, attr.ptr());
        throw py::error_already_set();
    }
    py::object target = d["_browser"];
    // The records made after the session went back (a test that an error
    // outside the Exception family ended) still name its browser.
    if (target.is_none() && d.contains("_handed_back") && PyUnicode_Check(attr.ptr()) &&
        (py::str(attr).equal(py::str("browser_name")) ||
         py::str(attr).equal(py::str("browser_version"))))
        target = d["_handed_back"];
    PyObject* value = PyObject_GetAttr(target.ptr(), attr.ptr());
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

// A session writes its folder into the directory: a file made and dropped
// there shows that it can (one without a name where the kernel offers that,
// so nothing is left however the run ends). The error names the directory.
void probe_writable(py::handle folder) {
    try {
        py::module_::import("tempfile").attr("TemporaryFile")(py::arg("dir") = folder)
            .attr("close")();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        py::object error = e.value();
        py::object named = py::handle(PyExc_OSError)(error.attr("errno"), error.attr("strerror"),
                                                     folder);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(named.ptr())), named.ptr());
        throw py::error_already_set();
    }
}

// Makes a working directory of the run when it is missing (the sessions make
// their folders inside it) and removes the session folders that earlier runs
// left there; a live run's folders and everything else there stay. A path
// that cannot be such a directory, or one the sessions cannot write into
// (a read-only file system), is an error of the configuration, told in one
// line.
void prepare_directory(const Globals& g, const char* item) {
    py::object folder = g["CONFIG"].attr(item);
    if (!py::isinstance<py::str>(folder) || !truth(folder)) return;
    auto failure = caught([&] {
        g["os"].attr("makedirs")(folder, py::arg("exist_ok") = true);
        probe_writable(folder);
        g["WebBrowser"].attr("clear_stale_folders")(folder);
    });
    if (!failure) return;
    if (!failure->matches(PyExc_OSError)) throw std::move(*failure);
    tessaly::raise_instance(g["ParameterError"],
                            format("Каталог %s недоступен: %s",
                                   py::make_tuple(item, py::str(failure->value()))));
}

void pool_start(const Globals& g, py::object cls) {
    prepare_directory(g, "DOWNLOAD_DIR");
    prepare_directory(g, "CACHE_DIR");
}

// Closes every pooled session after a run. The pool is read under its lock
// (a stopped worker may still be handing a session back); a session that
// fails to close does not keep the others open: the first such error is
// raised once all have been tried.
void pool_exit(const Globals& g, py::object cls) {
    py::list sessions;
    {
        tessaly::LockGuard lock(cls.attr("_POOL_LOCK"));
        py::object pool = cls.attr("_POOL_BROWSER");
        for (py::handle idle : pool.attr("values")())
            for (py::handle session : idle) sessions.append(session);
    }
    std::optional<py::error_already_set> first;
    for (py::handle session : py::iter(sessions)) {
        if (!truth(session)) continue;  // already closed
        auto failure = caught([&] {
            g["asyncio"].attr("run")(session.attr("close")(py::arg("vacuum") = false));
        });
        if (!failure || failure->matches(PyExc_PermissionError) ||
            failure->matches(PyExc_IsADirectoryError))
            continue;
        if (!first) first = std::move(failure);
    }
    if (first) throw std::move(*first);
}

}  // namespace

void bind_browser_manager(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "BrowserManager");
    b.doc("Hands one browser session to one attempt and takes it back; with CONFIG.VACUUM "
          "sessions are cleaned and reused.");
    b.value("_POOL_BROWSER", py::dict());
    b.classmethod("exit", [g](py::object cls) { pool_exit(g, cls); });
    b.classmethod("start", [g](py::object cls) { pool_start(g, cls); });
    b.init([g](py::object self, py::object browser_name) { manager_init(g, self, browser_name); },
           py::arg("self"), py::arg("browser_name"));
    b.method("vacuum", [g](py::object self) { manager_vacuum(g, self); });
    b.method("is_web_browser",
             [g](py::object self) { return is_instance(held(self), g["Browser"]); });
    b.method("__getattr__", &manager_getattr);
    b.method("__nonzero__", [](py::object self) { return truth(held(self)); });
    b.alias("__bool__", "__nonzero__");
    b.method("__enter__", [g](py::object self) { return manager_enter(g, self); });
    b.method("__exit__", [g](py::object self, py::args arg, py::kwargs args) {
        return manager_exit(g, self, std::move(arg), std::move(args));
    });
    b.value("_POOL_LOCK", g["threading"].attr("Lock")());
    init.bind("BrowserManager", b.build());
}

}  // namespace engine
