// Actions that are not commands: an exception that left an attempt, a
// deferred trigger hook, a plain function run with the WebDriver, a getter
// class written without parentheses, and the records of tests, steps and
// unset values.
#include "engine.hpp"

namespace engine {

namespace {

void add_traceback(Record& r, py::handle text) {
    r.debug_data.append(py::make_tuple(py::str("traceback"), text));
}

void set_test_error(Record& r) {
    r.test.attr("set_status")(r.g["TEST_STATUS"].attr("ERROR"));
}

// The record of an exception that left an attempt.
void record_exception(Record& r) {
    r.is_error = true;
    r.is_fatal = true;
    // SystemExit, KeyboardInterrupt and the like say little by their text
    // alone: their class goes before it.
    r.message.append(is_instance(r.obj, PyExc_Exception) ? error_text(r.obj) : with_class(r.obj));
    add_traceback(r, traceback_of(r.obj));
    set_test_error(r);
}

void record_hook(Record& r) {
    r.name = py::str(r.obj);
    py::object result = own_code(r.g, [&] { return r.obj(); });
    if (is_instance(result, r.g["TriggerNothing"])) {
        // The trigger does not implement this hook: nothing to report.
        r.is_skip = true;
        r.skip_report = true;
    } else if (is_instance(result, PyExc_Exception)) {
        r.is_error = true;
        r.is_fatal = true;
        r.message.append(r.name);
        add_traceback(r, traceback_of(result));
        set_test_error(r);
    }
}

// What a plain function gave: a coroutine (an `async def` step) is run to
// its end on an event loop of its own, and so is one that a coroutine gave
// (an `await` forgotten), however many; any other awaitable cannot be run
// here, nor can an asynchronous generator (an `async def` step with a
// `yield`): a step that gave one fails rather than pass unrun.
py::object awaited(const Globals& g, py::object name, py::object value) {
    py::object asyncio = g["asyncio"];
    while (truth(asyncio.attr("iscoroutine")(value))) value = asyncio.attr("run")(value);
    py::object inspect = g["inspect"];
    const char* what = truth(inspect.attr("isawaitable")(value))   ? "объект ожидания"
                       : truth(inspect.attr("isasyncgen")(value)) ? "асинхронный генератор"
                                                                   : nullptr;
    if (!what) return value;
    tessaly::raise_builtin(PyExc_TypeError,
                           format("Функция %s вернула %s %r, а не результат: "
                                  "шагом может быть обычная функция или async def без yield",
                                  py::make_tuple(name, py::str(what), value)));
}

void record_function(Record& r) {
    r.name = r.obj.attr("__name__");
    r.description = r.obj.attr("__doc__");
    auto failure = caught([&] {
        read_page(r);
        py::object driver = r.browser.attr("get_driver")();
        r.value = own_code(r.g, [&] { return awaited(r.g, r.name, r.obj(driver)); });
    });
    if (failure) {
        const Globals& g = r.g;
        if (failure->matches(g["NothingError"])) {
            r.is_skip = true;
        } else if (failure->matches(g["TimeoutException"])) {
            r.is_timeout = true;
        } else {
            // The reason is shown with the action, also without debug output.
            py::str text = error_text(failure->value());
            if (failure->matches(g["FatalError"])) {
                r.is_fatal = true;
            } else if (failure->matches(g["Failed"])) {
                r.is_fail = true;
                r.is_fatal = r.is_fatal || r.fatality;
            } else {
                r.is_error = true;
                r.is_fatal = true;
                text = with_class(failure->value());
            }
            if (truth(text)) r.message.append(text);
            add_traceback(r, tessaly::format_exc(*failure));
            note_failure(r, failure->value());
            r.screenshots.append(take_screenshot(r));
        }
    }
    r.measure();
}

bool is_getter_class(const Record& r) {
    PyObject* obj = r.obj.ptr();
    if (Py_TYPE(obj) != &PyType_Type) return false;
    return tessaly::is_subclass(r.obj, r.g["Lazy"]);
}

bool is_of_meta(py::handle obj, py::handle meta, py::handle base) {
    return is_instance(py::type::handle_of(obj), meta) || is_instance(obj, base);
}

}  // namespace

bool run_direct_kinds(Record& r) {
    if (is_instance(r.obj, PyExc_BaseException)) {
        record_exception(r);
        return true;
    }
    if (is_instance(r.obj, r.g["CallTriggerObject"])) {
        record_hook(r);
        return true;
    }
    if (PyFunction_Check(r.obj.ptr())) {
        record_function(r);
        return true;
    }
    return false;
}

void run_getter_class(Record& r) {
    if (!is_getter_class(r)) return;
    py::object cls = r.obj;
    auto failure = caught([&] { r.obj = own_code(r.g, [&] { return cls(); }); });
    if (failure) {
        r.obj = cls;
        r.is_error = true;
        r.is_fatal = true;
        r.name = py::repr(cls);
        r.message.append(error_text(failure->value()));
        add_traceback(r, tessaly::format_exc(*failure));
    }
    r.measure();
}

bool run_model_object(Record& r) {
    const Globals& g = r.g;
    if (is_of_meta(r.obj, g["Tessaly"], g["TEST"])) {
        r.name = py::repr(r.obj);
        r.is_parent = r.obj.attr("is_sub_test");
        r.description = r.obj.attr("description");
        return true;
    }
    if (is_of_meta(r.obj, g["MetaStep"], g["STEP"])) {
        r.name = r.obj.attr("name");
        r.description = r.obj.attr("description");
        return true;
    }
    if (is_instance(r.obj, g["Nothing"])) {
        r.name = py::repr(r.obj);
        r.is_skip = true;
        return true;
    }
    return false;
}

}  // namespace engine
