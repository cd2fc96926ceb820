// Closing the session: the awaitable close (optionally cleaning first), the
// immediate sync_close, and the context exit. Both forms end in the browser
// extension's quit and then drop the WebDriver.
#include "browsers.hpp"

namespace browsers {

namespace {

enum State { kNew = 0, kQuitting = 1, kDone = 2 };

int state_of(py::handle self) { return py::getattr(self, "_state").cast<int>(); }
void set_state(py::handle self, int s) { py::setattr(self, "_state", py::int_(s)); }

[[noreturn]] void raise_thrown(py::object type, py::object value) {
    py::object exc = value.is_none() ? type : value;
    if (PyType_Check(exc.ptr())) exc = exc();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

[[noreturn]] void finish(py::handle self) {
    py::getattr(self, "_browser").attr("_driver") = py::none();
    set_state(self, kDone);
    PyErr_SetNone(PyExc_StopIteration);
    throw py::error_already_set();
}

// One step of the extension's quit, passed on as `yield from` does: what it
// yields goes up to the event loop; its end ends the close.
template <typename Step>
py::object forward(py::handle self, Step step) {
    try {
        return step();
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_StopIteration)) finish(self);
        // The quit has ended the WebDriver whatever failed after it (the
        // session folders): the session is closed either way.
        py::getattr(self, "_browser").attr("_driver") = py::none();
        set_state(self, kDone);
        throw;
    }
}

py::object next_step(py::handle self, py::object value) {
    py::object inner = py::getattr(self, "_inner");
    if (value.is_none()) return forward(self, [inner]() { return inner.attr("__next__")(); });
    return forward(self, [inner, value]() { return inner.attr("send")(value); });
}

// The steps before the quit, then the quit's first step.
py::object begin(const Globals& g, py::handle self) {
    py::object browser = py::getattr(self, "_browser");
    try {
        py::object test = browser.attr("_test");
        if (py::bool_(test)) test.attr("clear")();
        if (py::bool_(py::getattr(self, "_vacuum"))) {
            try {
                browser.attr("vacuum")();
            } catch (py::error_already_set& e) {
                if (!e.matches(g["TestError"])) throw;
            }
        }
        py::object awaitable = browser.attr("_browser_obj").attr("quit")();
        py::setattr(self, "_inner", awaitable.attr("__await__")());
    } catch (py::error_already_set&) {
        set_state(self, kDone);
        throw;
    }
    set_state(self, kQuitting);
    return next_step(self, py::none());
}

py::object send(const Globals& g, py::object self, py::object value) {
    switch (state_of(self)) {
        case kNew:
            if (!value.is_none())
                throw py::type_error("can't send non-None value to a just-started coroutine");
            return begin(g, self);
        case kQuitting:
            return next_step(self, value);
        default:
            PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
            throw py::error_already_set();
    }
}

py::object throw_in(py::object self, py::object type, py::object value, py::object tb) {
    if (state_of(self) == kQuitting) {
        py::object inner = py::getattr(self, "_inner");
        if (tessaly::has_attr(inner, "throw"))
            return forward(self, [inner, type, value, tb]() {
                return inner.attr("throw")(type, value, tb);
            });
    }
    set_state(self, kDone);
    raise_thrown(type, value);
}

void close_coroutine(py::object self) {
    if (state_of(self) == kQuitting) {
        py::object inner = py::getattr(self, "_inner");
        set_state(self, kDone);
        if (tessaly::has_attr(inner, "close")) inner.attr("close")();
    }
    set_state(self, kDone);
}

// The coroutine that close() returns: nothing runs until it is driven.
py::object make_closing_class(const Globals& g) {
    ClassBuilder b(py::module_::import("builtins"), "_Closing", "Browser.close.<locals>._Closing");
    b.ns()["__module__"] = g["__name__"];
    b.init(
        [](py::object self, py::object browser, py::object vacuum) {
            self.attr("_browser") = browser;
            self.attr("_vacuum") = vacuum;
            self.attr("_inner") = py::none();
            set_state(self, kNew);
        },
        py::arg("self"), py::arg("browser"), py::arg("vacuum"));
    b.method("send", [g](py::object self, py::object value) { return send(g, self, value); },
             py::arg("self"), py::arg("value"));
    b.method("__next__", [g](py::object self) { return send(g, self, py::none()); });
    b.method("throw", &throw_in, py::arg("self"), py::arg("type"),
             py::arg("value") = py::none(), py::arg("traceback") = py::none());
    b.method("close", &close_coroutine);
    b.method("__await__", [](py::object self) { return self; });
    b.method("__iter__", [](py::object self) { return self; });
    return b.build();
}

void sync_close(py::object self) {
    py::object test = self.attr("_test");
    if (py::bool_(test)) test.attr("clear")();
    try {
        self.attr("_browser_obj").attr("sync_quit")();
    } catch (py::error_already_set&) {
        self.attr("_driver") = py::none();
        throw;
    }
    self.attr("_driver") = py::none();
}

// Ends the session at once (its driver and browser killed), from any
// thread: a command the session's worker is waiting on fails at once. The
// session then counts as closed.
void force_close(py::object self) { self.attr("_browser_obj").attr("force_quit")(); }

py::object exit_session(const Globals& g, py::object self, py::args arg) {
    g["asyncio"].attr("run")(self.attr("close")(false));
    for (py::handle a : arg)
        if (py::bool_(py::reinterpret_borrow<py::object>(a))) return py::bool_(false);
    return py::bool_(true);
}

}  // namespace

void add_closing_members(ClassBuilder& b, const Globals& g) {
    py::object closing = make_closing_class(g);
    b.method("close",
             [closing](py::object self, py::object vacuum) { return closing(self, vacuum); },
             py::arg("self"), py::arg("vacuum") = true);
    b.method("sync_close", &sync_close);
    b.method("force_close", &force_close);
    b.method("__exit__",
             [g](py::object self, py::args arg, py::kwargs args) { return exit_session(g, self, arg); });
}

}  // namespace browsers
