// Headings: the title rule of a test and of a sub-test, and the step marker.
#include "report.hpp"

namespace report {

namespace {

// The rule fills the line up to the console width, counted in characters.
py::object rule_after(const Globals& g, py::handle title) {
    // The 4 stands for the two dashes before the title and the space on each side of it. With a
    // width of 80 and a title of 10 characters, used is 14 and 66 dashes follow: 2 + 1 + 10 + 1 +
    // 66 = 80. A title of 80 characters gives a count of -4, so no dashes follow and the title
    // stays whole.
    py::int_ used(py::len(title) + 4);
    return repeat("─", tessaly::steal(PyNumber_Subtract(config(g, "WIDTH_CONSOLE").ptr(),
                                                       used.ptr())));
}

// "[name = repr(value), ...]\n" in the dictionary's order.
py::object parameter_line(py::handle parameters) {
    py::list parts;
    for (py::handle item : py::iter(parameters.attr("items")())) {
        py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        // repr keeps the quotes of text values, so the text '3' and the number 3 look different:
        // {"user": "ann", "n": 3} becomes [user = 'ann', n = 3].
        parts.append(py::str(pair[0]) + py::str(" = ") + py::repr(pair[1]));
    }
    return py::str("[") + py::str(", ").attr("join")(parts) + py::str("]\n");
}

void start(const Globals& g, py::object self, py::object report) {
    // Has to come before the first hand_over: _bufirezator drops texts whose test id is not on
    // screen, held or ended.
    register_test(self, report.attr("test_id"));
    // Converted to text once, so the length measured for the rule is that of the title as shown.
    py::str title(report.attr("test_title"));
    py::object console = colour(self, "COLOR_CONSOLE");
    // The colour sequences are joined around the title and never become part of it. rule_after
    // gets the bare title, since sequences take no room on screen but would count as characters.
    hand_over(self, report, py::str("\n ") + console + py::str("──") +
                                colour(self, "COLOR_SUB_TITLE") + py::str(" ") + title +
                                py::str(" ") + console + rule_after(g, title));
    if (truth(config(g, "DEBUG")))
        hand_over(self, report, console + report.attr("file_line"));
    py::object parameters = report.attr("test_parameters");
    // An empty set of parameters prints nothing rather than a pair of empty brackets.
    if (truth(parameters))
        hand_over(self, report, colour(self, "COLOR_SUB_TEST") + parameter_line(parameters));
    py::object description = report.attr("description");
    if (truth(description)) hand_over(self, report, console + description + py::str("\n"));
}

void sub_test(const Globals& g, py::object self, py::object report) {
    // Without debug output a sub-test has no heading; its texts join the
    // stream of its top-level test either way.
    if (!truth(config(g, "DEBUG"))) return;
    py::str title(report.attr("test_title"));
    py::object console = colour(self, "COLOR_CONSOLE");
    // No register_test call here: the record's test_id has to be one that start has already
    // registered, or the heading is dropped.
    hand_over(self, report, py::str("\n ") + console + py::str("──") +
                                colour(self, "COLOR_SUB_TEST") + py::str("  ") + title +
                                py::str(" ") + console + rule_after(g, title));
    py::object description = report.attr("description");
    if (truth(description)) hand_over(self, report, description);
}

// Title and description are handed over as two texts, and _printer ends each with a line feed, so
// the description stands on its own line below the step.
void start_step(py::object self, py::object report) {
    hand_over(self, report,
              colour(self, "COLOR_STEP") + py::str("⦁ ") + report.attr("step_title"));
    py::object description = report.attr("description");
    if (truth(description)) hand_over(self, report, description);
}

}  // namespace

void add_headings(ClassBuilder& b, const Globals& g) {
    // start and sub_test need g for the configuration, so their lambdas hold a copy of it;
    // start_step reads only the record and the colours.
    b.method("start", [g](py::object self, py::object report) { start(g, self, report); },
             py::arg("self"), py::arg("report"));
    b.method("sub_test", [g](py::object self, py::object report) { sub_test(g, self, report); },
             py::arg("self"), py::arg("report"));
    b.method("start_step", [](py::object self, py::object report) { start_step(self, report); },
             py::arg("self"), py::arg("report"));
}

}  // namespace report
