// Catching an error and telling it: `caught` catches the Exception family
// around a body, `caught_from_extension` what an extension's own code raises;
// `error_text` and `with_class` are an error's text, `note_on_stderr` writes a line of
// the run to stderr, `close_extension` closes a report or trigger and tells
// its failure.
#include "engine.hpp"

namespace engine {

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

std::optional<py::error_already_set> caught(const std::function<void()>& body) {
    return caught_by(body, [](py::error_already_set& e) { return e.matches(PyExc_Exception); });
}

// The handler starts the run entry's list of noted interrupts as it raises.
bool interrupt_signalled(const Globals& g) {
    return py::isinstance<py::list>(g["_DEFERRED_INTERRUPTS"]);
}

std::optional<py::error_already_set> caught_from_extension(const Globals& g,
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
    auto failed = caught([&] { text = tessaly::error_message(error); });
    return failed ? py::str("<exception str() failed>") : text;
}

py::str with_class(py::handle error) {
    py::str text = error_text(error);
    py::str name = py::type::handle_of(error).attr("__name__");
    return truth(text) ? py::str(name + py::str(": ") + text) : name;
}

void write_error(const Globals& g, py::handle text) {
    auto lost = caught([&] {
        tessaly::builtin("print")(text,
                                                      py::arg("file") = g["sys"].attr("stderr"));
    });
}

void note_on_stderr(const Globals& g, py::handle text) { write_error(g, py::str("tessaly: ") + text); }

void debug_note(const Globals& g, py::handle text) {
    if (truth(g["CONFIG"].attr("DEBUG"))) note_on_stderr(g, text);
}

void close_extension(const Globals& g, py::handle extension, const char* kind,
                     bool interrupts_pass) {
    auto failure = caught_from_extension(
        g, [&] { own_code(g, [&] { return extension.attr("close")(); }); }, interrupts_pass);
    // The run's own stop of a close it no longer waits for is no failure of
    // the extension: the run has told of it.
    if (!failure || is_run_stop(g, *failure)) return;
    note_on_stderr(g, format("Ошибка при закрытии %s %s: %s",
                   py::make_tuple(kind, py::type::handle_of(extension).attr("__name__"),
                                  with_class(failure->value()))));
}

py::str traceback_of(py::handle exc) {
    return tessaly::format_exception(exc, exc.attr("__traceback__"));
}

}  // namespace engine
