// Statements, commands and expressions, run in the browser session while
// the record is made. Statements map their own failures; the failures of
// commands and expressions go to record_failures.cpp.
#include "engine.hpp"

namespace engine {

namespace {

const char* const STATEMENTS[] = {"PAUSE", "ARG", "WARNING", "PRINT",
                                  "STOP_TEST", "SKIP_TEST", "SKIP_STEP"};

bool is_statement(const Record& r) {
    for (const char* name : STATEMENTS)
        if (is_instance(r.obj, r.g[name])) return true;
    return false;
}

void extend(py::list& into, py::handle items) {
    for (py::handle item : items) into.append(item);
}

}  // namespace

void read_page(Record& r) {
    // A browser session reads both in one round trip; any other browser
    // object gives them one by one.
    py::object both = tessaly::attr_or(r.browser, "url_and_title", py::none());
    if (both.is_none()) {
        r.current_url = without_credentials(r.browser.attr("url"));
        r.page_name = r.browser.attr("title");
        return;
    }
    py::tuple read = both();
    r.current_url = without_credentials(read[0]);
    r.page_name = read[1];
    // The read met the window closed by its page since the last action and
    // left it: the action's rows start by saying so.
    py::object row = tessaly::attr_or(r.browser, "_closed_window_row", py::none());
    if (truth(row)) r.message.append(row);
}

namespace {

// The result of a call: the command's get_data() when that is true, else
// what the call returned.
void call_with_browser(Record& r) {
    py::object result = own_code(r.g, [&] { return r.obj(r.browser); });
    py::object data = r.obj.attr("get_data")();
    r.value = present(r.g, data) ? data : result;
}

void map_statement_failure(Record& r, py::error_already_set& e) {
    const Globals& g = r.g;
    py::str text = error_text(e.value());
    if (e.matches(g["NothingError"])) {
        r.is_skip = true;
        r.value = text;
        return;
    }
    if (e.matches(g["TimeoutException"])) {
        r.is_timeout = true;
        r.debug_data.append(py::make_tuple(py::str("Сообщение"), text));
        note_failure(r, e.value());
        return;
    }
    if (e.matches(g["FatalError"])) {
        r.is_fatal = true;
    } else if (e.matches(g["Failed"])) {
        r.is_fail = true;
        r.is_fatal = r.is_fatal || r.fatality;
    } else {
        r.is_error = true;
        r.is_fatal = true;
    }
    r.message.append(text);
    r.debug_data.append(py::make_tuple(py::str("traceback"), tessaly::format_exc(e)));
    note_failure(r, e.value());
}

void run_statement(Record& r) {
    auto failure = caught([&] {
        r.name = py::repr(r.obj);
        read_page(r);
        call_with_browser(r);
        extend(r.message, r.obj.attr("message")());
        extend(r.warning_data, r.obj.attr("warning_data")());
    });
    if (failure) {
        map_statement_failure(r, *failure);
    } else if (is_instance(r.obj, r.g["STOP_TEST"])) {
        (truth(r.value) ? r.stop_test : r.is_skip) = true;
    } else if (is_instance(r.obj, r.g["SKIP_TEST"])) {
        (truth(r.value) ? r.skip_test : r.is_skip) = true;
    }
    r.measure();
}

// A command runs only in a web browser session: a Browser, or an object
// that says it stands for one (the pool's proxy).
bool is_web_session(const Record& r) {
    if (is_instance(r.browser, r.g["Browser"])) return true;
    return truth(r.browser.attr("is_web_browser")());
}

void run_command(Record& r) {
    if (!is_web_session(r)) tessaly::raise_instance(r.g["NothingError"], r.obj);
    r.timeout = r.obj.attr("timeout")();
    r.name = py::repr(r.obj);
    call_with_browser(r);
    extend(r.message, r.obj.attr("message")());
    extend(r.warning_data, r.obj.attr("warning_data")());
    extend(r.screenshots, r.obj.attr("screenshots")());
}

void run_expression(Record& r) {
    // The wait the comparison is polled with, for the record to show.
    r.timeout = r.obj.attr("timeout")();
    r.name = py::repr(r.obj);
    r.value = own_code(r.g, [&] { return r.obj(r.browser); });
    r.is_fail = !truth(r.value);
    r.is_fatal = r.is_fail && r.fatality;
    if (r.is_fail || r.is_fatal) {
        extend(r.debug_data, r.obj.attr("debug_data")());
        r.screenshots.append(take_screenshot(r));
    }
}

// The page is read before the action; an action that cannot be run for
// what the read met (a dialog left open) still has its name.
void read_page_named(Record& r) {
    auto failed = caught([&] { read_page(r); });
    if (!failed) return;
    if (is_instance(r.obj, r.g["WebDSL"]) || is_instance(r.obj, r.g["Expression"])) {
        auto unnamed = caught([&] { r.name = py::repr(r.obj); });
    }
    throw std::move(*failed);
}

// A dialog that opened while a call was under way refuses that call and
// may refuse the next ones too, till the driver has dismissed it. Before
// the page's diagnostics are read, the address is read until no dialog
// refuses it (bounded, as a page may open dialogs without end); the first
// refusal is given back, told as a page read tells it.
std::optional<py::error_already_set> dialogs_let_go(Record& r) {
    std::optional<py::error_already_set> first;
    for (int i = 0; i < 4; ++i) {
        auto refused = caught([&] { py::object(r.browser.attr("url")); });
        if (!refused || !truth(tessaly::open_dialog(refused->value()))) break;
        if (!first) first = std::move(refused);
    }
    return first;
}

void run_guarded(Record& r) {
    auto failure = caught([&] {
        read_page_named(r);
        if (is_instance(r.obj, r.g["WebDSL"]))
            run_command(r);
        else if (is_instance(r.obj, r.g["Expression"]))
            run_expression(r);
        else
            tessaly::raise_instance(r.g["EngineError"], r.obj);
    });
    // A dialog the page opened while the action worked refused the call
    // that met it; the action fails for it as a page read that meets one
    // does, whichever call it was.
    if (failure && tessaly::is_dialog_refusal(failure->value()))
        failure = caught([&] { tessaly::raise_dialog_refusal(r.g["FatalError"], *failure); });
    if (failure) {
        // A dialog still open when the action failed for something else
        // was opened while it worked: the failure is told by the dialog.
        // A session gone, or never a web one, has no page to ask.
        std::optional<py::error_already_set> dialog;
        if (!failure->matches(r.g["HTTPError"]) && !failure->matches(r.g["NothingError"]))
            dialog = dialogs_let_go(r);
        if (dialog && !truth(tessaly::open_dialog(failure->value()))) failure = std::move(dialog);
        map_action_failure(r, *failure);
    }
    r.measure();
}

}  // namespace

void run_action(Record& r) {
    // Without a session nothing is run and nothing is read from it.
    if (!truth(r.browser)) return;
    if (is_statement(r))
        run_statement(r);
    else
        run_guarded(r);
}

}  // namespace engine
