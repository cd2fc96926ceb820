// The absence check: waits until selectors find nothing any more and gives
// back those still found when the wait ends. A list is searched as the
// element searches read it, a composite that leads through shadow roots.
#include "location.hpp"

namespace browsers {

namespace {

// Passes (returns True) once nothing matches or the element found has left
// the page; raises a WebDriver error, which the wait ignores, while an
// element is still there. A selector the browser cannot parse ends the wait
// at once, named as invalid. `held`: the module, the root, the locator, the
// selector.
py::object gone_once(py::tuple held, py::object) {
    Globals g = Globals::of(held[0]);
    py::object el;
    try {
        el = held[1].attr("find_element")(held[2], held[3]);
    } catch (py::error_already_set& e) {
        if (e.matches(g["NoSuchElementException"])) return py::bool_(true);
        if (is_invalid_selector(g, e))
            invalid_selector(g, held[4], py::str(", ").attr("join")(py::make_tuple(held[2], held[3])), e);
        throw;
    }
    try {
        el.attr("is_enabled")();
    } catch (py::error_already_set& e) {
        if (e.matches(g["StaleElementReferenceException"])) return py::bool_(true);
        throw;
    }
    tessaly::raise_instance(g["WebDriverException"], py::str("element still present"));
}

// A check of the wait, made when the wait starts, its objects in `held`
// where the collector sees them.
py::object absence_predicate(py::object (*check)(py::tuple, py::object), py::tuple held) {
    return tessaly::bind_held(
        py::cpp_function(check, py::name("foo"), py::arg("held"), py::arg("driver")), held);
}

py::object absence_check(const Globals& g, py::object root, py::object strategy, py::object value,
                         py::object selector) {
    return absence_predicate(&gone_once, py::make_tuple(g.module(), root, strategy, value, selector));
}

// A step as its resolution parses it, refused before the wait where that
// refuses it. The hosts of a list step are looked up in the page at each
// poll only; its texts are parsed here.
void parse_step(const Globals& g, py::object self, py::handle step) {
    py::object written = py::reinterpret_borrow<py::object>(step);
    py::ssize_t n = is_list_or_tuple(step) ? py::len(written) : 0;
    if (n == 0) {
        get_locator(g, written, self, true);
        return;
    }
    for (py::ssize_t i = 0; i + 1 < n; ++i) get_str_locator(g, written[py::int_(i)]);
    get_step_locator(g, written[py::int_(n - 1)]);
}

// `held`: the module, the session, the selector.
py::object composite_gone_once(py::tuple held, py::object) {
    Globals g = Globals::of(held[0]);
    try {
        if (py::len(composite_once(g, held[1], held[2])) == 0) return py::bool_(true);
    } catch (py::error_already_set& e) {
        if (e.matches(g["SelectorError"]) && is_invalid_selector_error(g, e.value())) throw;
        if (e.matches(g["SelectorError"]) || e.matches(g["NoSuchElementException"]))
            return py::bool_(true);
        throw;
    }
    tessaly::raise_instance(g["WebDriverException"], py::str("element still present"));
}

// The check of a composite of two or more steps (a shadow path among
// them): searched whole at each poll, gone once a step finds nothing. A step
// the locator resolution refuses is refused before the wait, as a selector
// of the list is, so that a SelectorError of a poll means a step not found.
py::object composite_absence_check(const Globals& g, py::object self, py::object selector) {
    for (py::handle step : selector) parse_step(g, self, step);
    return absence_predicate(&composite_gone_once, py::make_tuple(g.module(), self, selector));
}

py::object is_not_element(const Globals& g, py::object self, py::object select_list,
                          py::object wait_timeout) {
    py::object driver = self.attr("_driver");
    py::object before = driver.attr("timeouts").attr("implicit_wait");
    driver.attr("implicitly_wait")(0);
    py::list selectors = py::list(select_list);
    py::object result;
    try {
        py::list checks;
        for (py::handle written : py::iter(selectors)) {
            // A shadow pointer is gone once its path finds nothing.
            py::object selector = is_instance(written, g["SP"])
                                      ? g["ShadowPath"](py::list(py::reinterpret_borrow<py::object>(written)))
                                      : py::reinterpret_borrow<py::object>(written);
            if (is_list_or_tuple(selector) && py::len(selector) > 1) {
                checks.append(composite_absence_check(g, self, selector));
                continue;
            }
            py::tuple pair = py::tuple(py::list(g["get_locator"](selector, self))[0]);
            py::tuple loc = py::tuple(pair[1]);
            checks.append(absence_check(g, pair[0], loc[1], loc[2], selector));
        }
        py::object done = g["list_untul"](py::none(), checks, wait_seconds(g, wait_timeout),
                                          py::arg("ignor_except") =
                                              py::make_tuple(g["WebDriverException"]));
        py::list still;
        py::ssize_t i = 0;
        for (py::handle r : done) {
            if (r.is_none()) still.append(selectors[i]);
            ++i;
        }
        result = std::move(still);
    } catch (py::error_already_set& e) {
        // The implicit wait goes back also when the call fails; an error of
        // that restore replaces the one in flight, as a finally block does.
        driver.attr("implicitly_wait")(before);
        throw;
    }
    driver.attr("implicitly_wait")(before);
    return result;
}

}  // namespace

void add_absence_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "is_not_element",
        [g](py::object self, py::object select_list, py::object wait_timeout) {
            return is_not_element(g, self, select_list, wait_timeout);
        },
        py::arg("self"), py::arg("select_list"), py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
