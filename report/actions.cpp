// Action lines (under debug output only), messages and warnings.
#include "report.hpp"

namespace report {

namespace {

// The line is built left to right: time, status label, script if there is one, action name. It
// goes out as one text, so the pieces cannot be split by another test's output.
void action(const Globals& g, py::object self, py::object report) {
    if (!truth(config(g, "DEBUG"))) return;
    py::str two("  ");
    // status_color ends its label by switching back to white, so the script and the action name
    // after it are white whatever the status.
    py::object line = colour(self, "COLOR_CONSOLE") +
                      g["time_format"](report.attr("time"), 12) + two +
                      g["status_color"](report.attr("status")) + two;
    py::object script = report.attr("script");
    if (truth(script))
        line = line + tessaly::format("SCRIPT[\"%s\"] -> ", script);
    line = line + py::str(report.attr("action_name"));
    hand_over(self, report, line);
}

void message(py::object self, py::object report) {
    py::object text = report.attr("message");
    if (!truth(text)) return;
    // Several messages arrive joined by "\n" and go over as one text.
    hand_over(self, report, colour(self, "COLOR_MESSAGE") + text);
}

void warning(py::object self, py::object report) {
    // report.warning is joined without a check, unlike the text in message(): None here raises
    // TypeError. The false passed to _debug leaves traceback rows out.
    py::object text = colour(self, "COLOR_MES_WARNING") + py::str("! WARNING: ") +
                      report.attr("warning") + self.attr("_debug")(report, false);
    hand_over(self, report, text);
}

}  // namespace

void add_action_lines(ClassBuilder& b, const Globals& g) {
    // The lambda keeps its own copy of g, because the method is called long after this function
    // has returned.
    b.method("action", [g](py::object self, py::object report) { action(g, self, report); },
             py::arg("self"), py::arg("report"));
    b.method("message", [](py::object self, py::object report) { message(self, report); },
             py::arg("self"), py::arg("report"));
    b.method("warning", [](py::object self, py::object report) { warning(self, report); },
             py::arg("self"), py::arg("report"));
}

}  // namespace report
