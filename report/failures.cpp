// Lines of an action that ends its test (errors, failed checks, fatal errors,
// time-outs, skips) and the debug block that follows errors and warnings.
#include "report.hpp"

namespace report {

namespace {

// A traceback, or a driver's stack trace inside a value, is left to the full
// form of the block.
bool is_traceback(py::handle label, py::handle value) {
    if (py::str(label).attr("lower")().equal(py::str("traceback"))) return true;
    // Values are texts as a rule; anything else is shown, never inspected.
    return PyUnicode_Check(value.ptr()) && tessaly::contains(value.attr("lower")(), py::str("stacktrace"));
}

py::object debug_block(const Globals& g, py::object self, py::object report, bool full) {
    py::list rows;
    for (py::handle pair : py::iter(report.attr("debug"))) {
        py::object item = py::reinterpret_borrow<py::object>(pair);
        py::object label = item[py::int_(0)], value = item[py::int_(1)];
        if (!full && is_traceback(label, value)) continue;
        rows.append(py::make_tuple(label, value));
    }
    py::object timeout = report.attr("timeout");
    if (truth(timeout)) rows.append(py::make_tuple(py::str("Тайм-аут"), timeout));
    py::object url = report.attr("url");
    if (truth(url)) rows.append(py::make_tuple(py::str("Текущий URL"), tessaly::strip_user_info(url)));
    py::object body = py::str("");
    if (truth(rows)) {
        py::object file_line = report.attr("file_line");
        body = (truth(file_line) ? py::str("\n ") + file_line : py::str("\n")) +
               g["format_list"](rows);
    }
    py::object scope = report.attr("test_scope");
    if (truth(scope)) body = body + py::str("\n Скоп теста:\n") + g["format_list"](scope);
    return colour(self, "COLOR_DEBUG") + body + colour(self, "COLOR_CONSOLE");
}

// The four error events differ only in their mark and in whether debug
// output shows the traceback.
void error_line(const Globals& g, py::object self, py::object report, const char* mark,
                bool traceback_in_debug) {
    py::object message = report.attr("message");
    if (truth(config(g, "DEBUG"))) {
        // The action line has already shown the status and the action's name.
        py::object text = truth(message) ? py::str("\n ") + message : py::str("");
        text = text + self.attr("_debug")(report, traceback_in_debug);
        if (truth(text)) hand_over(self, report, colour(self, "COLOR_ERROR") + text);
        return;
    }
    py::object what = truth(message) ? message : py::str(report.attr("action_name"));
    hand_over(self, report, colour(self, "COLOR_ERROR") + py::str(mark) + what +
                                self.attr("_debug")(report, false));
}

void scip_test(const Globals& g, py::object self, py::object report) {
    py::object message = report.attr("message");
    py::object notice = colour(self, "COLOR_TITLE") + py::str("Тест пропущен!");
    if (truth(message)) notice = notice + py::str("\n ") + message;
    hand_over(self, report, notice);
    if (truth(config(g, "DEBUG"))) hand_over(self, report, self.attr("_debug")(report, false));
    self.attr("stop_test")(report);
}

struct ErrorEvent {
    const char* name;
    const char* mark;
    bool traceback_in_debug;
};

const ErrorEvent ERROR_EVENTS[] = {
    {"error", "✗ ", true},
    {"test_error", "✗ ", false},
    {"fatal_error", "🕇 ", false},
    {"timeout_error", "⌛ ", false},
};

}  // namespace

void add_error_lines(ClassBuilder& b, const Globals& g) {
    b.method("_debug", [g](py::object self, py::object report, py::object traceback) {
        return debug_block(g, self, report, truth(traceback));
    }, py::arg("self"), py::arg("report"), py::arg("traceback") = true);
    for (const ErrorEvent& e : ERROR_EVENTS)
        b.method(e.name, [g, e](py::object self, py::object report) {
            error_line(g, self, report, e.mark, e.traceback_in_debug);
        }, py::arg("self"), py::arg("report"));
    b.method("scip_test", [g](py::object self, py::object report) { scip_test(g, self, report); },
             py::arg("self"), py::arg("report"));
}

}  // namespace report
