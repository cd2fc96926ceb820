// One test on screen at a time: the texts of the test on screen are printed
// as they arrive, those of the other running tests are held per test and
// printed as blocks when the test on screen ends.
#include "report.hpp"

namespace report {

namespace {

void bufirezator(const Globals& g, py::object self, py::object test_id, py::object data) {
    if (truth(config(g, "SILENTLY"))) return;
    if (equals(self.attr("_current_test"), test_id)) {
        self.attr("_printer")(data);
        return;
    }
    py::dict held = self.attr("_bufer");
    if (held.contains(test_id)) {
        py::list(held[test_id]).append(data);
        return;
    }
    py::dict ended = self.attr("_result");
    // A late text of an ended held test is printed with its block.
    if (ended.contains(test_id)) py::list(ended[test_id]).append(data);
    // Otherwise the test is not followed here: the text is dropped.
}

// Every text sets its own colours; each write ends with the terminal's
// attributes reset, so whatever follows it (the summary, a traceback, the
// shell's prompt after the run or after an interrupt) is shown in the
// terminal's own colours.
const char* const kResetAttributes = "\x1b[0m";

void printer(const Globals& g, py::object text) {
    if (truth(config(g, "SILENTLY"))) return;
    // Whatever sys.stdout is at this moment (redirections, capture).
    py::module_::import("sys").attr("stdout").attr("write")(
        py::str(" ") + text + py::str(kResetAttributes) + py::str("\n"));
}

// Removes the first entry of `d` (the earliest to enter it) and returns its list.
py::object pop_first(py::dict d, py::object* key = nullptr) {
    py::object first = py::iter(d).attr("__next__")();
    if (key) *key = first;
    return d.attr("pop")(first);
}

void print_each(py::object self, py::handle texts) {
    for (py::handle text : py::iter(texts)) self.attr("_printer")(text);
}

void stop_test(const Globals& g, py::object self, py::object report) {
    py::object test_id = report.attr("test_id");
    py::object message = report.attr("message");
    if (truth(message))
        self.attr("_bufirezator")(test_id, colour(self, "COLOR_TITLE") + message);
    bool is_parent = truth(report.attr("is_parent"));
    if (is_parent && truth(config(g, "DEBUG")))
        self.attr("_bufirezator")(test_id, colour(self, "COLOR_CONSOLE") +
                                               repeat("─", config(g, "WIDTH_CONSOLE")) +
                                               py::str("\n"));
    if (is_parent) return;  // a sub-test's own run ends inside its test's stream
    py::dict held = self.attr("_bufer");
    if (equals(self.attr("_current_test"), test_id)) {
        py::dict ended = self.attr("_result");
        while (truth(ended)) print_each(self, pop_first(ended));
        if (truth(held)) {
            py::object next;
            py::object texts = pop_first(held, &next);
            self.attr("_current_test") = next;
            print_each(self, texts);
        } else {
            self.attr("_current_test") = py::str("");
        }
        return;
    }
    if (held.contains(test_id)) {
        py::object texts = held.attr("pop")(test_id);
        py::dict ended = self.attr("_result");
        // An earlier attempt of the same test may still wait for its turn:
        // the attempts' texts are kept together, in arrival order.
        if (ended.contains(test_id))
            py::list(ended[test_id]).attr("extend")(texts);
        else
            ended[test_id] = texts;
    }
}

void close(py::object self) {
    py::list blocks;
    for (const char* name : {"_result", "_bufer"})
        for (py::handle texts : py::iter(self.attr(name).attr("values")()))
            blocks.append(texts);
    for (py::handle texts : py::iter(blocks))
        self.attr("_printer")(py::str("\n").attr("join")(texts));
}

}  // namespace

void register_test(py::handle self, py::object test_id) {
    py::object current = self.attr("_current_test");
    if (!truth(current)) {
        self.attr("_current_test") = test_id;
        return;
    }
    // A new attempt of the test on screen stays on screen, and one of a held
    // test keeps the texts it holds: nothing already collected is lost.
    if (equals(current, test_id)) return;
    py::dict held = self.attr("_bufer");
    if (!held.contains(test_id)) held[test_id] = py::list();
}

void add_buffering(ClassBuilder& b, const Globals& g) {
    b.method("_bufirezator", [g](py::object self, py::object test_id, py::object data) {
        bufirezator(g, self, test_id, data);
    }, py::arg("self"), py::arg("test_id"), py::arg("data"));
    b.method("_printer", [g](py::object self, py::object text) { printer(g, text); },
             py::arg("self"), py::arg("text"));
    b.method("stop_test", [g](py::object self, py::object report) {
        stop_test(g, self, report);
    }, py::arg("self"), py::arg("report"));
    b.method("close", [](py::object self) { close(self); });
}

}  // namespace report
