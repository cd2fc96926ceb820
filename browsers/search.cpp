// Single and multiple element search: every selector form, the located wait,
// the state wait, and the mapping of their errors. A match replaced while
// its state is probed starts a text selector's search over, within the
// call's wait.
#include <optional>

#include "actions.hpp"

namespace browsers {

namespace {

const char* const kNotFound = "Элемент с селектором %s не найден";
const char* const kSeveral = "Найдено более одного элемента с селектором ";

bool wants_state(const py::object& displayed, const py::object& enabled) {
    return tessaly::truth(displayed) || tessaly::truth(enabled);
}

// The state wait's time-out, said with the selector and the state waited for.
[[noreturn]] void state_timed_out(const Globals& g, py::handle selector, py::handle enabled,
                                  py::handle displayed, py::error_already_set& e) {
    py::str text = not_in_state(selector, tessaly::truth(enabled), tessaly::truth(displayed));
    raise_args_from(g["TimeoutException"], py::make_tuple(text), e);
}

struct Located {
    py::object root;
    py::object wait;
    py::object found;
    py::object locator_text;
};

// Resolves the selector and waits until it matches. The single search adds
// the locator text to the SelectorError of another WebDriver error; the
// multiple search gives the message alone. A selector the browser cannot
// parse is named as invalid, with its locator text, by both.
Located locate(const Globals& g, py::object self, py::object selector, py::object timeout,
               bool locator_in_error) {
    py::list pairs = py::list(g["get_locator"](selector, self));
    py::tuple pair = py::tuple(pairs[0]);
    py::tuple loc = py::tuple(pair[1]);
    py::object idx = loc[0], strategy = loc[1], value = loc[2];
    Located r;
    r.root = pair[0];
    r.locator_text = py::str(", ").attr("join")(py::make_tuple(strategy, value));
    r.wait = make_wait(g, r.root, timeout);
    py::list by_value;
    by_value.append(strategy);
    by_value.append(value);
    try {
        r.found = r.wait.attr("until")(g["wait_all_elements_located"](by_value, idx));
    } catch (py::error_already_set& e) {
        if (e.matches(g["InvalidSwitchToTargetException"]))
            raise_args_from(g["FatalError"], py::make_tuple(r.locator_text), e);
        no_dialog_ridden_out(g, e);
        if (is_invalid_selector(g, e)) invalid_selector(g, selector, r.locator_text, e);
        py::str message = fill(kNotFound, py::repr(selector));
        if (e.matches(g["TimeoutException"])) raise_args_from(g["TimeoutException"], py::make_tuple(message), e);
        if (e.matches(g["WebDriverException"])) {
            if (locator_in_error) raise_args_from(g["SelectorError"], py::make_tuple(message, r.locator_text), e);
            raise_args_from(g["SelectorError"], py::make_tuple(message), e);
        }
        throw;
    }
    return r;
}

double seconds_of(py::handle timeout) {
    return py::float_(py::reinterpret_borrow<py::object>(timeout)).cast<double>();
}

// The state wait over every match: the client's elements are probed in one
// page script per poll; a match that never reaches the state is None.
py::object state_of_matches(const Globals& g, py::object self, const Located& r, py::object enabled,
                            py::object displayed, py::object timeout) {
    if (scriptable(g, r.found))
        return wait_states(g, self.attr("_driver"), r.found, tessaly::truth(enabled), tessaly::truth(displayed),
                           py::float_(timeout).cast<double>());
    py::list calls;
    for (py::handle match : r.found) calls.append(g["wait_element"](match, enabled, displayed));
    return g["list_untul"](r.root, calls, timeout);
}

bool starts(py::handle text, const char* prefix) {
    return tessaly::truth(text.attr("startswith")(prefix));
}

// The place `idx` names among n matches as a list index takes it; -1 when
// it names none. Only what a list index refuses as out of range names none:
// any other error of the index's __index__ (an interrupt too) passes.
py::ssize_t place_of(py::handle idx, py::ssize_t n) {
    py::ssize_t i = PyNumber_AsSsize_t(idx.ptr(), PyExc_IndexError);
    if (i == -1 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw py::error_already_set();
        PyErr_Clear();
        return -1;
    }
    if (i < 0) i += n;
    return i >= 0 && i < n ? i : -1;
}

py::list only(py::handle items, py::ssize_t place) {
    py::list one;
    if (place >= 0) one.append(py::reinterpret_borrow<py::object>(items)[py::int_(place)]);
    return one;
}

std::optional<py::object> single_in_page(const Globals& g, py::object self, py::object selector,
                                         py::object displayed, py::object enabled, py::object timeout);

py::object get_element(const Globals& g, py::object self, py::object selector, py::object displayed,
                       py::object enabled, py::object wait_timeout) {
    py::object timeout = wait_seconds(g, wait_timeout);
    if (is_list_or_tuple(selector)) {
        py::object found = self.attr("get_elements")(selector, displayed, enabled, wait_timeout);
        py::ssize_t n = py::len(found);
        if (n == 1) return found[py::int_(0)];
        if (n == 0)
            tessaly::raise_instance(g["SelectorError"], fill(kNotFound, py::repr(selector)));
        tessaly::raise_instance(g["SelectorError"], py::str(kSeveral) + py::repr(selector));
    }
    if (!is_instance(selector, g["BaseWebElement"])) {
        return again_while_replaced(g, selector, seconds_of(timeout), [&]() -> py::object {
            std::optional<py::object> in_page = single_in_page(g, self, selector, displayed, enabled, timeout);
            if (in_page) return *in_page;
            Located r = locate(g, self, selector, timeout, true);
            if (py::len(r.found) > 1)
                tessaly::raise_instance(g["SelectorError"], py::str(kSeveral) + py::repr(selector));
            py::object match = r.found[py::int_(0)];
            if (!wants_state(displayed, enabled)) return match;
            try {
                return r.wait.attr("until")(g["wait_element"](match, enabled, displayed));
            } catch (py::error_already_set& e) {
                if (e.matches(g["InvalidSwitchToTargetException"]))
                    raise_args_from(g["FatalError"], py::make_tuple(r.locator_text), e);
                if (e.matches(g["TimeoutException"])) state_timed_out(g, selector, enabled, displayed, e);
                throw;
            }
        });
    }
    if (is_instance(selector, g["SP"])) return selector.attr("get_element")();
    if (is_instance(selector, g["FP"])) return selector;
    if (!wants_state(displayed, enabled)) return selector;
    return make_wait(g, self.attr("_driver"), timeout)
        .attr("until")(g["wait_element"](selector, enabled, displayed));
}

py::object get_elements(const Globals& g, py::object self, py::object selector, py::object displayed,
                        py::object enabled, py::object wait_timeout) {
    py::object timeout = wait_seconds(g, wait_timeout);
    if (is_list_or_tuple(selector)) {
        tessaly::Poll poll(seconds_of(timeout));
        while (true) {
            PageSearch page = composite_page(g, self, selector, tessaly::truth(displayed),
                                             tessaly::truth(enabled), wait_timeout, false, py::none());
            if (page.done) return page.found;
            py::object found = page.found.is_none()
                                   ? self.attr("composite_selector")(selector, wait_timeout)
                                   : page.found;
            if (!wants_state(displayed, enabled)) return found;
            if (py::len(found) > 0) {
                // A match that never reaches its state is one the caller
                // cannot have, as an action says of one among many.
                try {
                    return make_wait(g, self.attr("_driver"), timeout)
                        .attr("until")(g["wait_element"](found, enabled, displayed));
                } catch (py::error_already_set& e) {
                    if (!e.matches(g["TimeoutException"])) throw;
                    state_timed_out(g, selector, enabled, displayed, e);
                }
            }
            // Nothing found is never in a state: the search is made again
            // until it finds something, as a text selector's located wait.
            // A stop ends the wait as its time-out would.
            if (poll.expired() || !pause_before_search(g, poll))
                tessaly::raise_instance(g["TimeoutException"], fill(kNotFound, py::repr(selector)));
        }
    }
    py::list one;
    if (!is_instance(selector, g["BaseWebElement"])) {
        return again_while_replaced(g, selector, seconds_of(timeout), [&]() -> py::object {
            PageSearch page = search_page(g, self, selector, displayed, enabled, wait_timeout, false,
                                          py::none());
            if (page.done) return page.found;
            Located r = locate(g, self, selector, timeout, false);
            if (!wants_state(displayed, enabled)) return r.found;
            return state_of_matches(g, self, r, enabled, displayed, timeout);
        });
    }
    if (is_instance(selector, g["SP"])) {
        one.append(selector.attr("get_element")());
    } else if (is_instance(selector, g["FP"]) || !wants_state(displayed, enabled)) {
        one.append(selector);
    } else {
        one.append(make_wait(g, self.attr("_driver"), timeout)
                       .attr("until")(g["wait_element"](selector, enabled, displayed)));
    }
    return one;
}

}  // namespace

// None for a form the page cannot search, and for a text the driver's own
// search must refuse.
std::optional<PageLocator> page_locator(const Globals& g, py::handle selector, bool step) {
    if (!PyUnicode_Check(selector.ptr())) return std::nullopt;
    try {
        py::object text = py::reinterpret_borrow<py::object>(selector);
        // As the driver's search resolves it: the selector kept in the scope.
        if (starts(text.attr("strip")(), "scope::")) text = g["scop_selector"](text.attr("lstrip")());
        if (!PyUnicode_Check(text.ptr())) return std::nullopt;
        py::tuple loc = step ? get_step_locator(g, text) : get_str_locator(g, text);
        py::object by = g["By"], strategy = loc[1], value = loc[2];
        auto is = [&](const char* name) { return strategy.equal(py::object(by.attr(name))); };
        PageLocator out{loc[0], by.attr("CSS_SELECTOR"), value, py::none()};
        if (is("CSS_SELECTOR")) return out;
        if (is("XPATH")) {
            out.strategy = strategy;
            return out;
        }
        if (is("ID")) out.value = tessaly::format("[id=\"%s\"]", value);
        else if (is("NAME")) out.value = tessaly::format("[name=\"%s\"]", value);
        else if (is("CLASS_NAME")) out.value = py::str(".") + value;
        else if (is("TAG_NAME")) {
            out.strategy = py::str("tag name");
            out.driver_locator = py::make_tuple(strategy, value);
        } else if (is("LINK_TEXT") || is("PARTIAL_LINK_TEXT")) {
            out.value = py::str("a");
            out.driver_locator = py::make_tuple(strategy, value);
        } else {
            return std::nullopt;
        }
        return out;
    } catch (py::error_already_set&) {
    }
    return std::nullopt;
}

namespace {

struct PageAnswer {
    py::list found, states;
    py::object values;
};

// One search of the page as `loc` says, the index applied; false where the
// driver's own search must answer (the driver refuses the selector, or it
// names an element the page's set does not hold).
bool answer_of(const Globals& g, py::handle driver, const PageLocator& loc, bool enabled, bool shown,
               bool reading, py::handle properti, PageAnswer& out) {
    py::list named;
    if (!loc.driver_locator.is_none()) {
        try {
            named = py::list(driver.attr("find_elements")(*py::tuple(loc.driver_locator)));
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"])) throw;
            no_dialog_ridden_out(g, e);
            return false;
        }
        if (!loc.idx.is_none()) named = only(named, place_of(loc.idx, py::len(named)));
        if (named.empty()) {
            out = PageAnswer{named, py::list(), py::none()};
            return true;
        }
    }
    py::object answer = search_in_page(driver, loc.strategy, loc.value, enabled, shown, reading, properti);
    if (answer.is_none()) return false;
    out.found = py::list(answer[py::int_(0)]);
    out.states = py::list(answer[py::int_(1)]);
    out.values = answer[py::int_(2)];
    if (!loc.driver_locator.is_none()) {
        py::dict place;
        for (py::ssize_t i = 0, n = py::len(out.found); i < n; ++i)
            place[out.found[i].attr("id")] = py::int_(i);
        PageAnswer joined{named, py::list(), out.values.is_none() ? py::object(py::none()) : py::list()};
        for (py::handle el : py::iter(named)) {
            py::object id = el.attr("id");
            if (!place.contains(id)) return false;
            py::object i = place[id];
            joined.states.append(out.states[i]);
            if (!out.values.is_none()) joined.values.attr("append")(out.values[i]);
        }
        out = joined;
        return true;
    }
    if (!loc.idx.is_none() && py::len(out.found) > 0) {
        py::ssize_t at = place_of(loc.idx, py::len(out.found));
        out.found = only(out.found, at);
        out.states = only(out.states, at);
        if (!out.values.is_none()) out.values = only(out.values, at);
    }
    return true;
}

// get_element of a selector text the page can search: the search and the
// state of its match in one page script per poll, waited as the driver's
// path waits (the match for `timeout`, then its state for `timeout` from
// when it was found). None where the driver's own search must answer.
std::optional<py::object> single_in_page(const Globals& g, py::object self, py::object selector,
                                         py::object displayed, py::object enabled, py::object timeout) {
    std::optional<PageLocator> loc = page_locator(g, selector);
    if (!loc) return std::nullopt;
    py::object driver = self.attr("get_driver")();
    bool want_enabled = tessaly::truth(enabled), want_shown = tessaly::truth(displayed);
    bool wants = want_enabled || want_shown;
    double seconds = py::float_(timeout).cast<double>();
    // The restarts last one time-out from the start; each wait (for a
    // match, for its state) has a deadline of its own.
    tessaly::Poll restarts(seconds), poll(seconds);
    bool seen = false;
    PageAnswer answer;
    while (true) {
        try {
            if (!answer_of(g, driver, *loc, want_enabled, want_shown, false, py::none(), answer))
                return std::nullopt;
        } catch (py::error_already_set& e) {
            // The driver's path maps a frame that is gone.
            if (e.matches(g["InvalidSwitchToTargetException"])) return std::nullopt;
            throw;
        }
        py::ssize_t n = py::len(answer.found);
        if (n > 1) tessaly::raise_instance(g["SelectorError"], py::str(kSeveral) + py::repr(selector));
        if (n == 1) {
            if (!wants || tessaly::truth(answer.states[0])) return py::object(answer.found[0]);
            if (!seen) poll.restart(seconds);
            seen = true;
        } else if (seen) {
            // The match went away while its state was waited for: the
            // search starts over, as the driver's path does for a
            // replaced element while its restarts last.
            seen = false;
            if (!restarts.expired()) poll.restart(seconds);
        }
        // A stop ends the wait as its time-out would.
        if (poll.expired() || !pause_before_search(g, poll)) {
            // The wording of the driver's path: a match never in its state
            // is named with that state, no match as not found.
            if (seen)
                tessaly::raise_instance(g["TimeoutException"],
                                        not_in_state(selector, want_enabled, want_shown));
            tessaly::raise_instance(g["TimeoutException"], fill(kNotFound, py::repr(selector)));
        }
    }
}

}  // namespace

PageSearch search_page(const Globals& g, py::object self, py::object selector, py::object displayed,
                       py::object enabled, py::object wait_timeout, bool reading, py::handle properti) {
    PageSearch out;
    std::optional<PageLocator> loc = page_locator(g, selector);
    if (!loc) return out;
    py::object driver = self.attr("get_driver")();
    double timeout = py::float_(wait_seconds(g, wait_timeout)).cast<double>();
    tessaly::Poll poll(timeout);
    bool want_enabled = tessaly::truth(enabled), want_shown = tessaly::truth(displayed);
    PageAnswer answer;
    while (true) {
        if (!answer_of(g, driver, *loc, want_enabled, want_shown, reading, properti, answer)) return out;
        if (py::len(answer.found) > 0) break;
        if (poll.expired() || !pause_before_search(g, poll))
            tessaly::raise_instance(g["TimeoutException"], fill(kNotFound, py::repr(selector)));
    }
    out.done = true;
    for (py::handle state : answer.states) {
        if (tessaly::truth(state)) continue;
        // A match not yet in its state is waited for as the driver's
        // search waits for it; the reads come after.
        out.found = wait_states(g, driver, answer.found, want_enabled, want_shown, timeout);
        out.values = py::none();
        return out;
    }
    out.found = answer.found;
    out.values = reading ? answer.values : py::none();
    return out;
}

namespace {

// How many elements the multiple search finds, enabled or not; a frame
// pointer's are the matches of its last part inside the frames it enters.
py::object count_elements(const Globals& g, py::object self, py::object selector, py::object displayed,
                          py::object wait_timeout) {
    if (!is_instance(selector, g["FP"]))
        return py::int_(py::len(self.attr("get_elements")(selector, displayed, false,
                                                          py::arg("wait_timeout") = wait_timeout)));
    py::object count;
    inside_frames_of(g, self, selector, wait_timeout, [&](py::object end) {
        count = count_elements(g, self, end, displayed, wait_timeout);
    });
    return count;
}

}  // namespace

void add_search_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "get_elements",
        [g](py::object self, py::object selector, py::object displayed, py::object enabled,
            py::object wait_timeout) {
            return get_elements(g, self, selector, displayed, enabled, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("displayed") = false,
        py::arg("enabled") = true, py::arg("wait_timeout") = py::none());
    b.method(
        "count_elements",
        [g](py::object self, py::object selector, py::object displayed, py::object wait_timeout) {
            return count_elements(g, self, selector, displayed, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("displayed") = true,
        py::arg("wait_timeout") = py::none());
}

void add_single_search_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "get_element",
        [g](py::object self, py::object selector, py::object displayed, py::object enabled,
            py::object wait_timeout) {
            return get_element(g, self, selector, displayed, enabled, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("displayed") = true,
        py::arg("enabled") = false, py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
