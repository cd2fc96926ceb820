// The module's state and small helpers: the run entry `loop` (a function
// that carries module state: `loop.process_counter`), the count of running
// workers handed to navicor, and the state a run starts from.
#include "engine.hpp"

namespace engine {

bool present(const Globals& g, py::handle value) {
    return tessaly::present(value, g["Expression"]);
}

py::str format(const char* tmpl, py::tuple args) {
    return py::str(tessaly::percent(py::str(tmpl), args));
}

namespace {

// Runs `body`; what leaves it is returned caught when `caught` says so.
std::optional<py::error_already_set> caught_by(
    const std::function<void()>& body, const std::function<bool(py::error_already_set&)>& caught) {
    try {
        body();
    } catch (py::error_already_set& e) {
        if (!caught(e)) throw;
        return std::move(e);
    } catch (py::builtin_exception& e) {
        // A conversion failure of our own code is an error of the action too.
        e.set_error();
        py::error_already_set err;
        if (!caught(err)) throw err;
        return err;
    }
    return std::nullopt;
}

}  // namespace

std::optional<py::error_already_set> attempt(const std::function<void()>& body) {
    return caught_by(body, [](py::error_already_set& e) { return e.matches(PyExc_Exception); });
}

// The handler starts the run entry's list of noted interrupts as it raises.
bool interrupt_signalled(const Globals& g) {
    return py::isinstance<py::list>(g["_DEFERRED_INTERRUPTS"]);
}

std::optional<py::error_already_set> attempt_extension(const Globals& g,
                                                       const std::function<void()>& body,
                                                       bool interrupts_pass) {
    return caught_by(body, [&g, interrupts_pass](py::error_already_set& e) {
        return !(interrupts_pass && e.matches(PyExc_KeyboardInterrupt) &&
                 interrupt_signalled(g));
    });
}

py::str error_text(py::handle error) {
    py::str text;
    // An error whose own str() fails still has its class told, as the
    // interpreter's traceback tells it.
    auto failed = attempt([&] { text = tessaly::error_message(error); });
    return failed ? py::str("<exception str() failed>") : text;
}

py::str with_class(py::handle error) {
    py::str text = error_text(error);
    py::str name = py::type::handle_of(error).attr("__name__");
    return truth(text) ? py::str(name + py::str(": ") + text) : name;
}

void write_error(const Globals& g, py::handle text) {
    auto lost = attempt([&] {
        py::module_::import("builtins").attr("print")(text,
                                                      py::arg("file") = g["sys"].attr("stderr"));
    });
}

void tell(const Globals& g, py::handle text) { write_error(g, py::str("tessaly: ") + text); }

void close_extension(const Globals& g, py::handle extension, const char* kind,
                     bool interrupts_pass) {
    auto failure =
        attempt_extension(g, [&] { extension.attr("close")(); }, interrupts_pass);
    if (!failure) return;
    tell(g, format("Ошибка при закрытии %s %s: %s",
                   py::make_tuple(kind, py::type::handle_of(extension).attr("__name__"),
                                  with_class(failure->value()))));
}

py::str traceback_of(py::handle exc) {
    return tessaly::format_exception(exc, exc.attr("__traceback__"));
}

void bind_loop(ModuleInit& init, const Globals& g) {
    py::object loop = tessaly::make_function(init.module, "loop", [g](py::args args,
                                                                      py::kwargs kwargs) {
        if (args.size() || kwargs.size())
            tessaly::raise_builtin(PyExc_TypeError, py::str("loop() takes no arguments"));
        return run_loop_entry(g);
    });
    loop.attr("__doc__") = py::str("Run entry: runs the selected tests and returns the result.");
    loop.attr("process_counter") = py::int_(0);
    init.bind("loop", loop);
}

// navicor checks a remote hub's quota against the running workers; it sits
// below this module, so this module hands it the count instead of navicor
// importing the engine. The count reads `loop` when it is asked.
void register_worker_count(ModuleInit& init, const Globals& g) {
    py::object navicor = py::module_::import("navicor");
    py::object before = navicor.attr("_WORKER_COUNT");
    navicor.attr("_WORKER_COUNT") = py::cpp_function(
        [g]() { return g["loop"].attr("process_counter"); }, py::name("running_workers"));
    init.on_failure([navicor, before]() { navicor.attr("_WORKER_COUNT") = before; });
}

// What a run starts from, whatever the previous run in this process left:
// no worker names in use (the workers an interrupt stopped are not listed
// any more), no listed workers, and no report events left in the queue.
void bind_run_state_reset(ModuleInit& init, const Globals& g) {
    init.def_fn("_reset_run_state", [g]() {
        g["thread_counter"].attr("use_thred").attr("clear")();
        g["loop"].attr("process_counter") = py::int_(0);
        py::object queue = g["_REPORT_QUEUE"];
        py::object empty_error = py::module_::import("queue").attr("Empty");
        while (true) {
            try {
                queue.attr("get_nowait")();
            } catch (py::error_already_set& e) {
                if (e.matches(empty_error)) break;
                throw;
            }
        }
    });
}

}  // namespace engine
