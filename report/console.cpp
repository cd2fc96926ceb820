// Console: the reporter the system provides. Its colour constants and its
// state are here; the behaviour comes from one file per concern.
#include "report.hpp"

namespace report {

namespace {

struct Colour {
    const char* name;
    const char* sequence;
};

// Sequences that begin with code 0 clear earlier attributes first; those that begin with code 1
// switch bold on and then set the foreground. That is why COLOR_CONSOLE after COLOR_SUB_TITLE also
// ends the bold.
const Colour COLOURS[] = {
    {"COLOR_TITLE", "\x1b[1m\x1b[37m"},
    {"COLOR_STEP", "\x1b[0m\x1b[36m"},
    {"COLOR_SUB_TITLE", "\x1b[1m\x1b[35m"},
    {"COLOR_SUB_TEST", "\x1b[0m\x1b[38;5;111m"},
    {"COLOR_ERROR", "\x1b[1m\x1b[31m"},
    {"COLOR_MES_ERROR", "\x1b[0m\x1b[31m"},
    {"COLOR_MES_WARNING", "\x1b[0m\x1b[38;5;11m"},
    {"COLOR_MESSAGE", "\x1b[0m\x1b[32m"},
    {"COLOR_CONSOLE", "\x1b[0m\x1b[37m"},
    {"COLOR_DEBUG", "\x1b[0m\x1b[38;5;103m"},
};

}  // namespace

bool equals(py::handle a, py::handle b) {
    // Python's == may return any object, not just a bool, so the result is put through truth().
    return truth(tessaly::steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ)));
}

py::object colour(py::handle self, const char* name) { return self.attr(name); }

py::object config(const Globals& g, const char* name) { return g["CONFIG"].attr(name); }

void hand_over(py::handle self, py::handle report, py::object text) {
    self.attr("_bufirezator")(report.attr("test_id"), text);
}

// Follows Python's str * int: "─" with a count of 3 gives "───", and a count that is not an
// integer raises TypeError.
py::object repeat(const char* text, py::handle count) {
    return tessaly::steal(PyNumber_Multiply(py::str(text).ptr(), count.ptr()));
}

// State shared by the buffering methods: _bufer maps the id of a held, running test to its list of
// texts, _result does the same for held tests that have ended, and _current_test is the id on
// screen. The dicts are made per instance, so two consoles never mix their texts.
static void init_console(py::object self) {
    self.attr("_bufer") = py::dict();
    self.attr("_result") = py::dict();
    self.attr("_current_test") = py::str("");
}

py::object make_console(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "Console");
    b.base(g["BaseReport"]).meta(g["MetaReport"]);
    for (const Colour& c : COLOURS) b.value(c.name, py::str(c.sequence));
    b.init(&init_console);
    // These four calls replace the do-nothing events of BaseReport; stop_step is not among them
    // and stays without output.
    add_buffering(b, g);
    add_headings(b, g);
    add_action_lines(b, g);
    add_error_lines(b, g);
    return b.build();
}

}  // namespace report
