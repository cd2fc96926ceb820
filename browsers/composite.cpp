// The composite selector: a list or tuple of steps, each searched inside the
// elements found for the step before: among a parent's own descendants, and
// in its open shadow root where those hold no match, so a list leads through
// shadow roots without passing over a widget's slotted content. A shadow
// path (a shadow pointer's chain) searches after each host only inside the
// host's shadow root, and after an element that is no host among its
// descendants. The whole search is retried by probe.
// Steps of the forms the page searches are searched, probed and read in one
// page script per try.
#include <optional>
#include <vector>

#include "location.hpp"

namespace browsers {

namespace {

const char* const kStepNotFound = "Элемент с составного селектора %r не найден";

struct Composite {
    Globals g;
    py::object self;
    py::object wait_timeout;
    // Later steps after a host only inside its shadow root.
    bool shadow_path = false;
    // The error of a step the browser cannot parse, kept here while the
    // driver's refusal under it leaves the search's retries (escaping).
    mutable py::list invalid = py::list();

    // The matches of one locator from one search root; a search the root
    // refuses (or an index beyond its matches) finds nothing there. A step
    // the browser cannot parse is invalid wherever it is searched from.
    py::list matches(py::handle root, py::handle strategy, py::handle value, py::handle step) const {
        try {
            return py::list(root.attr("find_elements")(strategy, value));
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"])) throw;
            no_dialog_ridden_out(g, e);
            if (is_invalid_selector(g, e))
                invalid_selector(g, step, py::str(", ").attr("join")(py::make_tuple(strategy, value)), e);
            return py::list();
        }
    }

    // What the open shadow root of `el` holds of a locator; nothing where
    // the root is gone. The driver refuses an XPath there, which the page
    // answers instead.
    py::list shadow_matches(py::handle el, py::handle strategy, py::handle value, py::handle step) const {
        try {
            if (strategy.equal(py::object(g["By"].attr("XPATH"))))
                return xpath_in_shadow_root(self.attr("_driver"), el, value);
            return py::list(el.attr("shadow_root").attr("find_elements")(strategy, value));
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"])) throw;
            no_dialog_ridden_out(g, e);
            if (is_invalid_selector(g, e))
                invalid_selector(g, step, py::str(", ").attr("join")(py::make_tuple(strategy, value)), e);
            return py::list();
        }
    }

    // The step's locator (index, strategy, value), resolved for one search;
    // none for a step that resolves to no locator.
    std::optional<py::tuple> locator_of(py::handle select, bool inside) const {
        py::list pairs = py::list(get_locator(g, py::reinterpret_borrow<py::object>(select), self, inside));
        if (pairs.empty()) return std::nullopt;
        return py::tuple(py::tuple(pairs[0])[1]);
    }

    // The match the step's index names among one root's matches, or all of
    // them without an index.
    static py::list indexed(py::list found, py::handle idx) {
        if (idx.is_none()) return found;
        py::list one;
        try {
            one.append(found[idx]);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_IndexError)) throw;
        }
        return one;
    }

    // The first step, searched from the WebDriver.
    py::list from_page(py::handle select) const {
        std::optional<py::tuple> loc = locator_of(select, false);
        if (!loc) return py::list();
        return indexed(matches(self.attr("_driver"), (*loc)[1], (*loc)[2], select), (*loc)[0]);
    }

    // Which of `parents` are shadow hosts, asked of the page once for all;
    // each may be one where the page cannot tell (its search then answers).
    // One parent gone from the page fails the question for all: each is
    // then asked on its own, so that no element that is no host is taken
    // for one and its descendants left unsearched on a shadow path.
    std::vector<bool> hosts_among(py::handle parents) const {
        std::vector<bool> hosts(static_cast<std::size_t>(py::len(parents)), true);
        if (hosts.empty() || !scriptable(g, parents)) return hosts;
        py::object driver = self.attr("_driver");
        try {
            py::list answers = shadow_hosts(driver, parents);
            for (std::size_t i = 0; i < hosts.size(); ++i) hosts[i] = tessaly::truth(answers[i]);
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"])) throw;
            no_dialog_ridden_out(g, e);
            if (hosts.size() < 2) return hosts;
            py::list all = py::list(py::reinterpret_borrow<py::object>(parents));
            for (std::size_t i = 0; i < hosts.size(); ++i) {
                try {
                    py::list one;
                    one.append(all[i]);
                    hosts[i] = tessaly::truth(shadow_hosts(driver, one)[0]);
                } catch (py::error_already_set& alone) {
                    if (!alone.matches(g["WebDriverException"])) throw;
                    no_dialog_ridden_out(g, alone);
                }
            }
        }
        return hosts;
    }

    // A later step from every parent, each parent on its own: its own
    // descendants, then its shadow root where they hold no match of the
    // step's locator; on a shadow path a host's shadow root alone, and the
    // descendants of a parent that is no host. The index picks among the
    // matches of the place searched.
    py::tuple from_parents(py::handle parents, py::handle select) const {
        std::vector<std::optional<py::tuple>> locs;
        std::vector<py::list> found;
        py::list inward;  // the parents whose shadow roots are searched
        std::vector<std::size_t> places;
        for (py::handle parent : parents) {
            locs.push_back(locator_of(select, true));
            found.emplace_back();
            const std::optional<py::tuple>& loc = locs.back();
            if (!loc) continue;
            if (!shadow_path) found.back() = matches(parent, (*loc)[1], (*loc)[2], select);
            if (py::len(found.back()) == 0) {
                inward.append(parent);
                places.push_back(found.size() - 1);
            }
        }
        std::vector<bool> hosts = hosts_among(inward);
        for (std::size_t k = 0; k < places.size(); ++k) {
            const py::tuple& loc = *locs[places[k]];
            if (hosts[k]) found[places[k]] = shadow_matches(inward[k], loc[1], loc[2], select);
            else if (shadow_path) found[places[k]] = matches(inward[k], loc[1], loc[2], select);
        }
        py::list all;
        for (std::size_t i = 0; i < found.size(); ++i)
            if (locs[i])
                for (py::handle el : indexed(found[i], (*locs[i])[0])) all.append(el);
        return distinct(all);
    }

    [[noreturn]] void not_found(py::handle step) const {
        tessaly::raise_instance(g["SelectorError"], fill(kStepNotFound, step));
    }

    // One try: the invalid step's error is kept and the driver's refusal
    // under it raised, which the retries let through (escaped names it).
    py::object attempt(py::object selector) const {
        try {
            return search(selector);
        } catch (py::error_already_set& e) {
            if (!e.matches(g["SelectorError"]) || !is_invalid_selector_error(g, e.value())) throw;
            invalid.append(e.value());
            raise_object(e.value().attr("__context__"));
        }
    }

    // The first step alone, then two steps at a time, then a last step;
    // every step must find something, the last one too.
    py::object search(py::object selector) const {
        py::list steps = py::list(selector);
        py::object parents = py::none();
        while (true) {
            auto [first, rest] = tessaly::unpack_starred(steps, 1);  // head, *rest = steps
            py::object head = first[0];
            bool have_parents = tessaly::truth(parents);
            if (!rest.empty() && !have_parents) {
                py::list found = from_page(head);
                if (found.empty()) not_found(head);
                parents = found;
                steps = rest;
                continue;
            }
            if (!rest.empty()) {
                py::tuple heads = from_parents(parents, head);
                if (heads.empty()) not_found(head);
                py::object next = rest[0];
                py::list after = py::list(rest[py::slice(1, py::len(rest), 1)]);
                py::tuple els = from_parents(heads, next);
                if (els.empty()) not_found(next);
                if (after.empty()) return els;
                parents = els;
                steps = after;
                continue;
            }
            if (have_parents && tessaly::truth(head)) {
                py::tuple els = from_parents(parents, head);
                if (els.empty()) not_found(head);
                return els;
            }
            return distinct(self.attr("get_elements")(head, false, false,
                                                      py::arg("wait_timeout") = wait_timeout));
        }
    }
};

// One search of the wait; `held`: the module, the session, the wait,
// whether the selector is a shadow path, the selector, the list that keeps
// the error of an invalid step.
py::object composite_search(py::tuple held) {
    Composite c{Globals::of(held[0]), held[1], held[2], tessaly::truth(held[3]),
                py::reinterpret_borrow<py::list>(held[5])};
    return c.attempt(held[4]);
}

// Runs `search`; the driver's refusal of an invalid step that left it is
// told by the error kept for that step.
template <typename Search>
py::object invalid_named(const Globals& g, py::list invalid, Search search) {
    try {
        return search();
    } catch (py::error_already_set& e) {
        if (invalid.empty() || !is_invalid_selector(g, e)) throw;
        raise_object(invalid[0]);
    }
}

py::object composite_selector(const Globals& g, py::object self, py::object selector,
                              py::object wait_timeout) {
    py::list invalid;
    py::object search = tessaly::bind_held(
        py::cpp_function(&composite_search, py::name("process"), py::arg("held")),
        py::make_tuple(g.module(), self, wait_timeout,
                       py::bool_(is_shadow_path(g, selector)), selector, invalid));
    py::object found = invalid_named(g, invalid, [&]() {
        return g["probe"](search, py::make_tuple(g["NoSuchElementException"], g["SelectorError"]),
                          py::arg("wait_timeout") = wait_timeout);
    });
    return distinct(found);
}

// The search as the page makes it: the steps and whether they form a shadow
// path; none when a step is of another form.
std::optional<py::dict> page_steps(const Globals& g, py::handle selector) {
    py::list steps;
    bool later = false;
    for (py::handle step : selector) {
        if (!PyUnicode_Check(step.ptr()) || !tessaly::truth(step)) return std::nullopt;
        std::optional<PageLocator> loc = page_locator(g, step, later);
        later = true;
        if (!loc || !loc->driver_locator.is_none()) return std::nullopt;
        steps.append(py::make_tuple(loc->idx, loc->strategy, loc->value));
    }
    // A single step is a plain search.
    if (py::len(steps) < 2) return std::nullopt;
    py::dict search;
    search["steps"] = steps;
    search["shadowPath"] = py::bool_(is_shadow_path(g, selector));
    return search;
}

// One try of the page's search: its answer, or the SelectorError that
// names the step that found nothing; None where a step is one the page
// cannot parse, which the driver's search names.
py::object page_attempt(const Globals& g, py::handle driver, py::handle items, py::handle search,
                        bool enabled, bool displayed, bool reading, py::handle properti) {
    py::object answer = composite_in_page(driver, search, enabled, displayed, reading, properti);
    if (PyLong_Check(answer.ptr()))
        tessaly::raise_instance(g["SelectorError"],
                                fill(kStepNotFound, py::reinterpret_borrow<py::object>(items)[answer]));
    return answer;
}

// One try of the wait; `held`: the module, the driver, the steps as written,
// the search, whether enabled, displayed and reading, the property read.
py::object page_attempt_held(py::tuple held) {
    return page_attempt(Globals::of(held[0]), held[1], held[2], held[3], tessaly::truth(held[4]),
                        tessaly::truth(held[5]), tessaly::truth(held[6]), held[7]);
}

}  // namespace

py::tuple composite_once(const Globals& g, py::object self, py::object selector) {
    std::optional<py::dict> steps = page_steps(g, selector);
    if (steps) {
        py::object answer = page_attempt(g, self.attr("_driver"), py::list(selector), *steps, false,
                                         false, false, py::none());
        if (!answer.is_none()) return py::tuple(answer[py::int_(0)]);
    }
    Composite c{g, self, py::none(), is_shadow_path(g, selector)};
    return distinct(c.search(selector));
}

PageSearch composite_page(const Globals& g, py::object self, py::object selector, bool displayed,
                          bool enabled, py::object wait_timeout, bool reading, py::handle properti) {
    PageSearch out;
    out.found = py::none();
    std::optional<py::dict> steps = page_steps(g, selector);
    if (!steps) return out;
    py::object attempt = tessaly::bind_held(
        py::cpp_function(&page_attempt_held, py::name("process"), py::arg("held")),
        py::make_tuple(g.module(), self.attr("_driver"), py::list(selector), *steps,
                       py::bool_(enabled), py::bool_(displayed), py::bool_(reading), properti));
    py::object answer = g["probe"](attempt,
                                   py::make_tuple(g["NoSuchElementException"], g["SelectorError"]),
                                   py::arg("wait_timeout") = wait_timeout);
    if (answer.is_none()) return out;
    out.found = py::tuple(answer[py::int_(0)]);
    // The state wait of an empty result waits for matches, as the driver's.
    if (py::len(out.found) == 0) return out;
    for (py::handle state : answer[py::int_(1)])
        if (!tessaly::truth(state)) return out;
    out.done = true;
    out.values = reading ? py::object(py::list(answer[py::int_(2)])) : py::object(py::none());
    return out;
}

void add_composite_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "composite_selector",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return composite_selector(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
