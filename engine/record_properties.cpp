// What readers see of a record: its read-only properties, computed from the
// fields on every read, and the display title of a test run.
#include "engine.hpp"

namespace engine {

namespace {

py::object field(py::handle self, const char* name) { return self.attr(name); }

// Python's capitalize() also lowers the rest of the text: "Login PAGE" becomes "Login page".
// Whatever is passed is turned into a str first.
py::object capitalized(py::handle text) { return py::str(text).attr("capitalize")(); }

// Gives the reader a container of its own: adding or removing its entries leaves the record as it
// was, but the nested values are still shared with it.
py::object shallow_copy(const Globals& g, py::handle value) {
    return g["copy"].attr("copy")(value);
}

// The first true flag decides, so the order of the rows is the order of precedence. Here a skipped
// test goes before a stopped one, while move_test_status asks for the stop first.
py::object record_status(const Globals& g, py::object self) {
    py::object statuses = g["COMMAND_STATUS"];
    struct Row {
        const char* field;
        const char* member;
    };
    // Several flags are often set together. An error also sets the fatal flag, and a failed check
    // with fatality sets both fail and fatal, so ERROR has to stand before FATAL, and FATAL before
    // FAILED, or the narrower status would never be shown.
    static const Row rows[] = {{"_skip_test", "SKIP_TEST"}, {"_stop_test", "STOPPED"},
                               {"_is_skip", "SKIPPED"},     {"_is_error", "ERROR"},
                               {"_is_timeout", "TIMEOUT"},  {"_is_fatal", "FATAL"},
                               {"_is_fail", "FAILED"}};
    for (const Row& row : rows)
        if (truth(field(self, row.field))) return statuses.attr(row.member);
    // The joined text is tested, not the list. A malformed warning pair raises from here, so even
    // reading the status can fail.
    if (truth(warning_text(g, field(self, "_warning_data")))) return statuses.attr("WARNING");
    return statuses.attr("PASSED");
}

// Filters the pairs for display and leaves the stored ones untouched. An entry that is not two
// long is dropped silently, while warning_text raises for one.
py::object record_debug(const Globals& g, py::object self) {
    py::list kept;
    for (py::handle pair : field(self, "_debug_data")) {
        py::tuple two = tessaly::builtin("tuple")(pair);
        // The size is checked first, so both indexes are valid. A pair with an empty label is
        // dropped even when it has a value.
        if (two.size() == 2 && truth(two[0]) && present(g, two[1])) kept.append(two);
    }
    return py::tuple(kept);
}

// A stored timeout of zero counts as unset and gives the configured wait. CONFIG is asked at the
// time of reading, so the answer follows a later change of it.
py::object record_timeout(const Globals& g, py::object self) {
    py::object timeout = field(self, "_timeout");
    if (truth(timeout)) return timeout;
    return g["CONFIG"].attr("WAIT_TIMEOUT");
}

py::object record_url(const Globals& g, py::object self) {
    py::object current = field(self, "_current_url");
    py::object base = g["CONFIG"].attr("BASE_URL");
    // Credentials are removed after normalizing, so the result is covered whichever of the two
    // addresses they came from.
    if (truth(current)) return without_credentials(g["normalize_url"](current, base));
    // A dialog kept the address unread: the browser is at no address of the
    // run's, and the record says why instead.
    py::object dialog = tessaly::attr_or(self, "_page_dialog", py::str(""));
    // Comes before the base address, which would otherwise look like the page the browser was on.
    // The dialog is returned as it is stored.
    if (truth(dialog)) return dialog;
    return without_credentials(base);
}

py::object record_browser_name(py::object self) {
    return capitalized(field(self, "_browser_name"));
}

// A list or tuple of ids is joined, so [3, 7] reads "3, 7" and an empty one gives an empty string.
// Any other id keeps its own type.
py::object record_script(py::object self) {
    py::object id = field(self, "_script_id");
    if (py::isinstance<py::list>(id) || py::isinstance<py::tuple>(id)) {
        py::list parts;
        for (py::handle part : id) parts.append(py::str(part));
        return py::str(", ").attr("join")(parts);
    }
    return id;
}

py::object record_test_name(py::object self) { return capitalized(field(self, "_test_title")); }

// The title shows at most two parts of the version: "120.0.6099" is cut to "120.0", "120" stays
// whole, and an empty version stays empty. The other values are read through the public
// properties, so the names arrive already capitalized.
py::object record_test_title(const Globals& g, py::object self) {
    py::list parts = py::str(self.attr("browser_version")).attr("split")(".");
    py::object short_version =
        py::str(".").attr("join")(parts[py::slice(0, 2, 1)]);
    // The arguments go by position and must keep the order of make_title's parameters.
    return g["test_title"](self.attr("test_name"), self.attr("browser_name"), short_version,
                           self.attr("attempt"), self.attr("repeated"),
                           self.attr("test_retries"), self.attr("is_parent"));
}

py::object record_file_line(py::object self) {
    py::object filename = field(self, "_filename"), lineno = field(self, "_lineno");
    if (!truth(filename) || !truth(lineno)) return py::str("");
    return py::str(py::str("file://") + py::str(filename) + py::str(" Строка: ") +
                   py::str(lineno) + py::str("\n"));
}

py::object record_arguments(py::object self) {
    return py::make_tuple(field(self, "_obj_arg"), field(self, "_obj_args"));
}

// Empty texts are dropped before stripping, so "a ", "" and "b" give two lines, but a text of
// spaces alone still leaves a blank line.
py::object record_message(py::object self) {
    py::list lines;
    for (py::handle text : field(self, "_message"))
        if (truth(text)) lines.append(py::str(text).attr("strip")());
    return py::str("\n").attr("join")(lines);
}

using Getter = std::function<py::object(py::object)>;

// An entry uses either field or get. When field is null, get has to be set, since it is then what
// the property calls.
struct Property {
    const char* name;
    const char* field;  // stored: the field's object itself
    Getter get;         // otherwise computed
};

}  // namespace

// One line for each warning, shared by the record's status, its warning property and the test's
// status. An empty result means there is nothing to warn of.
py::str warning_text(const Globals& g, py::handle warning_data) {
    py::list lines;
    for (py::handle pair : warning_data) {
        py::tuple two = tessaly::builtin("tuple")(pair);
        if (two.size() != 2)
            tessaly::raise_builtin(PyExc_ValueError,
                                   format("a warning is a pair (label, value), not %r",
                                          py::make_tuple(pair)));
        // A pair without a value shows its label alone, with no trailing space.
        if (present(g, two[1]))
            lines.append(py::str(two[0]) + py::str(" ") + py::str(two[1]));
        else
            lines.append(py::str(two[0]));
    }
    return py::str(py::str("\n").attr("join")(lines));
}

// A recorded or shown address never carries credentials.
py::str without_credentials(py::handle url) { return tessaly::strip_user_info(py::str(url)); }

// The getters outlive this call, so the lambdas capture g by value rather than by reference.
void add_record_properties(ClassBuilder& b, const Globals& g) {
    const Property properties[] = {
        {"is_parent", "_is_parent", nullptr},
        {"parent_uuid", "_parent_uuid", nullptr},
        {"attempt", "_attempt", nullptr},
        {"repeated", "_repeated", nullptr},
        {"action_name", "_name", nullptr},
        {"status", nullptr, [g](py::object self) { return record_status(g, self); }},
        {"value", "_value", nullptr},
        {"debug", nullptr, [g](py::object self) { return record_debug(g, self); }},
        {"thread_id", "_threading_id", nullptr},
        {"timestamp", "_timestamp", nullptr},
        {"time", "_time", nullptr},
        {"timeout", nullptr, [g](py::object self) { return record_timeout(g, self); }},
        {"url", nullptr, [g](py::object self) { return record_url(g, self); }},
        {"browser_name", nullptr, &record_browser_name},
        {"browser_version", "_browser_version", nullptr},
        {"step_title", "_step_title", nullptr},
        {"step_uuid", "_step_uuid", nullptr},
        {"step_args", "_step_args", nullptr},
        {"step_parent_uuid", "_step_parent_id", nullptr},
        {"step_time", "_step_time", nullptr},
        {"script", nullptr, &record_script},
        {"script_args", "_script_args", nullptr},
        {"test_name", nullptr, &record_test_name},
        {"test_title", nullptr, [g](py::object self) { return record_test_title(g, self); }},
        {"test_id", "_test_id", nullptr},
        {"test_args", "_test_args", nullptr},
        {"test_status", "_test_status", nullptr},
        {"test_parameters", "_test_parameters", nullptr},
        {"test_retries", "_test_retries", nullptr},
        {"test_scope", nullptr,
         [g](py::object self) { return shallow_copy(g, field(self, "_test_scope")); }},
        {"file_line", nullptr, &record_file_line},
        {"arguments", nullptr, &record_arguments},
        {"logs", nullptr,
         [g](py::object self) { return shallow_copy(g, field(self, "_log_dict")); }},
        {"cookies", nullptr,
         [g](py::object self) { return shallow_copy(g, field(self, "_cookies")); }},
        {"links", nullptr,
         [g](py::object self) { return shallow_copy(g, field(self, "_links_dict")); }},
        {"message", nullptr, &record_message},
        {"description", "_description", nullptr},
        {"warning", nullptr,
         [g](py::object self) -> py::object {
             return warning_text(g, field(self, "_warning_data"));
         }},
        {"screenshot", "_screenshots", nullptr},
        {"page_name", "_page_name", nullptr},
        {"page_source", "_page_source", nullptr},
    };
    for (const Property& p : properties) {
        if (p.field) {
            const char* name = p.field;
            // Captures the pointer to the field's name, not p: the array is gone once this
            // function returns, while the string literal stays.
            b.property(p.name, [name](py::object self) { return field(self, name); });
        } else {
            b.property(p.name, p.get);
        }
    }
}

namespace {

// The display title of one test run.
py::object make_title(py::object test_name, py::object browser_name, py::object browser_version,
                      py::object attempt, py::object repeated, py::object test_retries,
                      py::object is_parent) {
    // A subtest gets this fixed title, whatever its name, browser or attempt.
    if (truth(is_parent)) return py::str("Субтест");
    py::object name = capitalized(test_name);
    // Both arms are made py::object to give the conditional a single type. An empty version adds
    // no dash.
    py::object version = truth(browser_version)
                             ? py::object(py::str(" - ") + py::str(browser_version))
                             : py::object(py::str(""));
    py::object browser = capitalized(browser_name) + version;
    py::int_ zero(0);
    // A retry takes precedence over a repeat. Name "login", browser "chrome", version "120.0",
    // attempt 1 of 3 give "Login (Chrome - 120.0 - 1/3) ", with a space at the end that the plain
    // title lacks.
    if (attempt > zero)
        return format("%s (%s - %i/%i) ", py::make_tuple(name, browser, attempt, test_retries));
    if (repeated > zero) return format("%s (%s - %i) ", py::make_tuple(name, browser, repeated));
    return py::str(name + py::str(" (") + browser + py::str(")"));
}

}  // namespace

// Python callers may pass the arguments by these names and may leave out is_parent, which then
// means an ordinary test.
py::object bind_test_title(ModuleInit& init, const Globals& g) {
    return init.def_fn("test_title", &make_title, py::arg("test_name"), py::arg("browser_name"),
                       py::arg("browser_version"), py::arg("attempt"), py::arg("repeated"),
                       py::arg("test_retries"), py::arg("is_parent") = false);
}

}  // namespace engine
