// The waits that are no WebDriverWait: an optional number of seconds made
// usable, a call retried until it stops failing, and a list of predicates
// polled under one deadline. Clocks go through the module's `time`; a pause
// frees the GIL and ends the wait when the worker is told to stop (the
// system's one poll).
#include <optional>
#include <vector>

#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

namespace {

py::object clock(const Globals& g) { return g["time"].attr("monotonic"); }

}  // namespace

py::object abs_or_default(py::handle value, py::handle default_value) {
    if (PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr())) {
        PyObject* a = PyNumber_Absolute(value.ptr());
        if (!a) throw py::error_already_set();
        py::object absolute = py::reinterpret_steal<py::object>(a);
        if (tessaly::truth(absolute)) return absolute;
        return py::reinterpret_borrow<py::object>(default_value);
    }
    if (tessaly::truth(py::reinterpret_borrow<py::object>(value)))
        return py::reinterpret_borrow<py::object>(value);
    return py::reinterpret_borrow<py::object>(default_value);
}

namespace {

// The first line of a refusal: the driver's own words, which name the
// element that would get a click, without the session and stack lines the
// driver adds under them.
py::str refusal_text(py::error_already_set& refused) {
    py::object text = tessaly::attr_or(refused.value(), "msg", py::none());
    if (!PyUnicode_Check(text.ptr()) || !tessaly::truth(text)) text = py::str(refused.value());
    py::list lines = py::str(text).attr("strip")().attr("splitlines")();
    return lines.size() ? py::str(lines[0].attr("strip")()) : py::str("");
}

[[noreturn]] void timed_out(const Globals& g, py::error_already_set& refused) {
    raise_args_from(g["TimeoutException"], py::make_tuple(refusal_text(refused)), refused);
}

// A time-out of the post-call that says nothing of its own (the wait for an
// element to be shown) takes the text of the refusal the retries rode out,
// which tells why the element could not be used: a click that another
// element would receive, an element that cannot be interacted with.
[[noreturn]] void post_call_failed(const Globals& g, py::error_already_set& e,
                                   std::optional<py::error_already_set>& refused) {
    if (refused && e.matches(g["TimeoutException"]) &&
        !tessaly::truth(tessaly::attr_or(e.value(), "msg", py::none())))
        timed_out(g, *refused);
    throw std::move(e);
}

// Whether the wait rides the refusal out; a dialog's never is, even where
// every driver error is.
bool ridden_out(const Globals& g, py::error_already_set& e, py::handle ignored) {
    if (!matches(e, ignored)) return false;
    no_dialog_ridden_out(g, e);
    return true;
}

void keep(std::optional<py::error_already_set>& refused, py::error_already_set& e) {
    refused.reset();
    refused.emplace(std::move(e));
}

// The repair between two tries (a scroll): true when it ran; a refusal of
// it is kept as the last one ridden out, any other error ends the wait.
bool post_call_ran(const Globals& g, py::handle post_call, py::handle ignored,
                   std::optional<py::error_already_set>& refused) {
    try {
        post_call();
        return true;
    } catch (py::error_already_set& e) {
        if (!ridden_out(g, e, ignored)) post_call_failed(g, e, refused);
        keep(refused, e);
    }
    return false;
}

}  // namespace

py::object probe(const Globals& g, py::object call, py::object ignored, py::object wait_timeout,
                 py::object frequency, py::object post_call) {
    if (equals_zero(frequency)) return call();
    py::object config = g["CONFIG"];
    frequency = abs_or_default(frequency, config.attr("WAIT_FREQUENCY"));
    tessaly::Poll poll(clock(g), abs_or_default(wait_timeout, config.attr("WAIT_TIMEOUT")));
    std::optional<py::error_already_set> refused;  // the last error ridden out
    while (!poll.expired()) {
        try {
            return call();
        } catch (py::error_already_set& e) {
            if (!ridden_out(g, e, ignored)) throw;
            keep(refused, e);
        }
        if (tessaly::truth(post_call) && post_call_ran(g, post_call, ignored, refused)) {
            try {
                return call();
            } catch (py::error_already_set& e) {
                if (!ridden_out(g, e, ignored)) throw;
                keep(refused, e);
            }
        }
        if (!poll.pause(frequency)) break;
    }
    // The last try runs whatever the clock says; its error is the caller's.
    return call();
}

py::object probe_within(const Globals& g, py::object call, py::object ignored,
                        py::object wait_timeout, py::object post_call) {
    py::object config = g["CONFIG"];
    double frequency = py::float_(abs_or_default(config.attr("WAIT_FREQUENCY"), py::int_(0)))
                           .cast<double>();
    tessaly::Poll poll(clock(g), abs_or_default(wait_timeout, config.attr("WAIT_TIMEOUT")));
    std::optional<py::error_already_set> refused;  // the last error ridden out
    py::object result;
    bool in_time = true;  // the last try was refused before the deadline
    auto tried = [&]() {
        try {
            result = call();
            return true;
        } catch (py::error_already_set& e) {
            if (!ridden_out(g, e, ignored)) throw;
            keep(refused, e);
        }
        in_time = !poll.expired();
        return false;
    };
    while (!tried() && in_time) {
        if (tessaly::truth(post_call) && post_call_ran(g, post_call, ignored, refused) &&
            (tried() || !in_time))
            break;
        // The pause ends at the deadline, where one more try may still
        // meet the element free.
        if (!poll.pause(poll.left(frequency))) break;
    }
    if (result) return result;
    timed_out(g, *refused);
}

py::list poll_until_all(const Globals& g, py::object driver, py::object call_list,
                        py::object timeout, py::object frequency, py::object ignored) {
    bool positive = tessaly::compare(timeout, py::int_(0), Py_GT);
    py::list calls(call_list);  // a copy: the caller's list is never changed
    if (!positive) {
        py::list found;
        for (py::handle predicate : py::iter(calls)) {
            try {
                found.append(predicate(driver));
            } catch (py::error_already_set& e) {
                if (!ridden_out(g, e, ignored)) throw;
            }
        }
        return found;
    }
    Py_ssize_t n = py::len(calls);
    py::list results;
    for (Py_ssize_t i = 0; i < n; ++i) results.append(py::none());
    tessaly::Poll poll(clock(g), timeout);
    std::vector<Py_ssize_t> pending;
    for (Py_ssize_t i = 0; i < n; ++i) pending.push_back(i);
    frequency = abs_or_default(frequency, g["CONFIG"].attr("WAIT_FREQUENCY"));
    while (!pending.empty() && !poll.expired()) {
        std::vector<Py_ssize_t> still;
        for (Py_ssize_t i : pending) {
            try {
                results[i] = calls[i](driver);
            } catch (py::error_already_set& e) {
                if (!ridden_out(g, e, ignored)) throw;
                still.push_back(i);
            }
        }
        pending.swap(still);
        // Nothing left to wait for: a pause now would only delay the caller.
        if (pending.empty() || !poll.pause(frequency)) break;
    }
    return results;
}

void bind_abs_or_default(ModuleInit& init, const Globals& g) {
    init.def_fn("none_abs", [](py::object value, py::object d) { return abs_or_default(value, d); },
                py::arg("value"), py::arg("default") = 0);
}

void bind_probe(ModuleInit& init, const Globals& g) {
    init.def_fn(
        "probe",
        [g](py::object call, py::object ignored, py::object wait_timeout, py::object frequency,
            py::object post_call) {
            return probe(g, call, ignored, wait_timeout, frequency, post_call);
        },
        py::arg("call"), py::arg("ignor_except"), py::arg("wait_timeout") = py::none(),
        py::arg("frequency") = py::none(), py::arg("post_call") = py::none());
}

void bind_poll_until_all(ModuleInit& init, const Globals& g) {
    // The default is made here, once, from the class bound among the imports.
    py::tuple ignored = py::make_tuple(g["NoSuchElementException"]);
    init.def_fn(
        "list_untul",
        [g](py::object driver, py::object call_list, py::object timeout, py::object frequency,
            py::object ignored) {
            return poll_until_all(g, driver, call_list, timeout, frequency, ignored);
        },
        py::arg("driver"), py::arg("call_list"), py::arg("timeout"),
        py::arg("frequency") = py::none(), py::arg("ignor_except") = ignored);
}

}  // namespace browsers
