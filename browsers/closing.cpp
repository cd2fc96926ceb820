// Closing the session: the awaitable close (optionally cleaning first), the
// immediate sync_close, and the context exit. Both forms end in the browser
// extension's quit and then drop the WebDriver.
#include "browsers.hpp"

namespace browsers {

namespace {

using tessaly::Resume;
using tessaly::Signal;

// The quit has ended the WebDriver whatever failed after it (the session
// folders): the session is closed either way.
void drop_driver(py::handle browser) { browser.attr("_driver") = py::none(); }

// One step of the extension's quit, passed on as `yield from` does: what it
// yields goes up to the event loop; its end ends the close.
template <typename Step>
py::object forward(py::handle browser, Step step) {
    try {
        return step();
    } catch (py::error_already_set& e) {
        drop_driver(browser);
        if (e.matches(PyExc_StopIteration)) tessaly::finish(py::none());
        throw;
    }
}

// The steps before the quit; gives the quit's own iterator.
py::object begin_quit(const Globals& g, py::handle browser, py::handle vacuum) {
    py::object test = browser.attr("_test");
    if (tessaly::truth(test)) test.attr("clear")();
    if (tessaly::truth(vacuum)) {
        try {
            browser.attr("vacuum")();
        } catch (py::error_already_set& e) {
            if (!e.matches(g["TestError"])) throw;
        }
    }
    return browser.attr("_browser_obj").attr("quit")().attr("__await__")();
}

// The coroutine of close(): `held` is {"browser", "vacuum", "inner"}, the
// quit's iterator in "inner" once it has begun. The generator itself keeps
// a close thrown into or closed before its first step from running.
py::object closing_step(const Globals& g, py::handle held, const Signal& signal) {
    py::dict state = py::reinterpret_borrow<py::dict>(held);
    py::object browser = state["browser"];
    py::object inner = state["inner"];
    if (signal.how == Resume::close) {
        if (tessaly::has_attr(inner, "close")) inner.attr("close")();
        signal.raise();
    }
    if (signal.how == Resume::throw_in) {
        if (!tessaly::has_attr(inner, "throw")) signal.raise();
        return forward(browser, [&] { return inner.attr("throw")(signal.value); });
    }
    if (inner.is_none()) {
        inner = begin_quit(g, browser, state["vacuum"]);
        state["inner"] = inner;
    } else if (signal.how == Resume::send) {
        return forward(browser, [&] { return inner.attr("send")(signal.value); });
    }
    return forward(browser, [&] { return inner.attr("__next__")(); });
}

py::object close_session(const Globals& g, py::object self, py::object vacuum) {
    py::dict held;
    held["browser"] = self;
    held["vacuum"] = vacuum;
    held["inner"] = py::none();
    return tessaly::make_generator(
        [g](py::handle state, const Signal& signal) { return closing_step(g, state, signal); },
        held, tessaly::Flavour::coroutine);
}

void sync_close(py::object self) {
    py::object test = self.attr("_test");
    if (tessaly::truth(test)) test.attr("clear")();
    try {
        self.attr("_browser_obj").attr("sync_quit")();
    } catch (py::error_already_set&) {
        drop_driver(self);
        throw;
    }
    drop_driver(self);
}

// Ends the session at once (its driver and browser killed), from any
// thread: a command the session's worker is waiting on fails at once. The
// session then counts as closed.
void force_close(py::object self) { self.attr("_browser_obj").attr("force_quit")(); }

py::object exit_session(const Globals& g, py::object self, py::args arg) {
    g["asyncio"].attr("run")(self.attr("close")(false));
    for (py::handle a : arg)
        if (tessaly::truth(a)) return py::bool_(false);
    return py::bool_(true);
}

}  // namespace

void add_closing_members(ClassBuilder& b, const Globals& g) {
    b.method("close",
             [g](py::object self, py::object vacuum) { return close_session(g, self, vacuum); },
             py::arg("self"), py::arg("vacuum") = true);
    b.method("sync_close", &sync_close);
}

void add_exit_members(ClassBuilder& b, const Globals& g) {
    b.method("__exit__",
             [g](py::object self, py::args arg, py::kwargs args) { return exit_session(g, self, arg); });
}

void add_force_close_members(ClassBuilder& b, const Globals& g) {
    b.method("force_close", &force_close);
}

}  // namespace browsers
