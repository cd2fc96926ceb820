// The composite selector: a list or tuple of steps, each searched inside the
// elements found for the step before (inside a shadow host's open shadow
// root too, so a list leads through shadow roots); the whole search is
// retried by probe.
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

    // The matches of one locator from one search root; a search the root
    // refuses (or an index beyond its matches) finds nothing there.
    py::list matches(py::handle root, py::handle strategy, py::handle value) const {
        try {
            return py::list(root.attr("find_elements")(strategy, value));
        } catch (py::error_already_set& e) {
            if (e.matches(g["WebDriverException"])) return py::list();
            throw;
        }
    }

    // What the open shadow root of `el` holds of a locator; nothing where
    // the root is gone. The driver refuses an XPath there, which the page
    // answers instead.
    py::list shadow_matches(py::handle el, py::handle strategy, py::handle value) const {
        try {
            if (strategy.equal(py::object(g["By"].attr("XPATH"))))
                return xpath_in_shadow_root(self.attr("_driver"), el, value);
            return py::list(el.attr("shadow_root").attr("find_elements")(strategy, value));
        } catch (py::error_already_set& e) {
            if (e.matches(g["WebDriverException"])) return py::list();
            throw;
        }
    }

    // One step searched from the WebDriver, or inside one element: its own
    // descendants and, for a shadow host, what its shadow root holds.
    py::list sub_elements(py::handle el, py::handle select, bool inside, bool host) const {
        py::list pairs = py::list(get_locator(g, py::reinterpret_borrow<py::object>(select), self, inside));
        if (pairs.empty()) return py::list();
        py::tuple loc = py::tuple(py::tuple(pairs[0])[1]);
        py::list found = matches(el, loc[1], loc[2]);
        if (host)
            for (py::handle match : shadow_matches(el, loc[1], loc[2])) found.append(match);
        if (loc[0].is_none()) return found;
        try {
            py::list one;
            one.append(found[loc[0]]);
            return one;
        } catch (py::error_already_set& e) {
            if (e.matches(PyExc_IndexError)) return py::list();
            throw;
        }
    }

    // Which parents are shadow hosts, asked of the page once for all; each
    // may be one where the page cannot tell (its search then answers).
    std::vector<bool> hosts_among(py::handle parents) const {
        std::vector<bool> hosts(static_cast<std::size_t>(py::len(parents)), true);
        if (!scriptable(parents)) return hosts;
        try {
            py::list answers = shadow_hosts(self.attr("_driver"), parents);
            for (std::size_t i = 0; i < hosts.size(); ++i) hosts[i] = tessaly::truth(answers[i]);
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"])) throw;
        }
        return hosts;
    }

    py::tuple from_parents(py::handle parents, py::handle select) const {
        std::vector<bool> hosts = hosts_among(parents);
        py::list all;
        std::size_t i = 0;
        for (py::handle parent : parents)
            for (py::handle el : sub_elements(parent, select, true, hosts[i++])) all.append(el);
        return distinct(all);
    }

    [[noreturn]] void not_found(py::handle step) const {
        tessaly::raise_instance(g["SelectorError"], fill(kStepNotFound, step));
    }

    // The first step alone, then two steps at a time, then a last odd step.
    py::object search(py::object selector) const {
        py::list steps = py::list(selector);
        py::object parents = py::none();
        while (true) {
            auto [first, rest] = tessaly::unpack_starred(steps, 1);  // head, *rest = steps
            py::object head = first[0];
            bool have_parents = tessaly::truth(parents);
            if (!rest.empty() && !have_parents) {
                py::list found = sub_elements(self.attr("_driver"), head, false, false);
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
            if (have_parents && tessaly::truth(head)) return from_parents(parents, head);
            return distinct(self.attr("get_elements")(head, false, false,
                                                      py::arg("wait_timeout") = wait_timeout));
        }
    }
};

py::object composite_selector(const Globals& g, py::object self, py::object selector,
                              py::object wait_timeout) {
    Composite c{g, self, wait_timeout};
    py::cpp_function attempt([c, selector]() { return c.search(selector); }, py::name("process"));
    py::object found = g["probe"](attempt,
                                  py::make_tuple(g["NoSuchElementException"], g["SelectorError"]),
                                  py::arg("wait_timeout") = wait_timeout);
    return distinct(found);
}

// The steps as the page searches them; none when one is of another form.
std::optional<py::list> page_steps(const Globals& g, py::handle selector) {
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
    return steps;
}

// One try of the page's search: its answer, or the SelectorError that
// names the step that found nothing.
py::object page_attempt(const Globals& g, py::handle driver, py::handle items, py::handle steps,
                        bool enabled, bool displayed, bool reading, py::handle properti) {
    py::object answer = composite_in_page(driver, steps, enabled, displayed, reading, properti);
    if (PyLong_Check(answer.ptr()))
        tessaly::raise_instance(g["SelectorError"],
                                fill(kStepNotFound, py::reinterpret_borrow<py::object>(items)[answer]));
    return answer;
}

}  // namespace

py::tuple composite_once(const Globals& g, py::object self, py::object selector) {
    std::optional<py::list> steps = page_steps(g, selector);
    if (!steps) return distinct(Composite{g, self, py::none()}.search(selector));
    py::object answer = page_attempt(g, self.attr("_driver"), py::list(selector), *steps, false, false,
                                     false, py::none());
    return py::tuple(answer[py::int_(0)]);
}

PageSearch composite_page(const Globals& g, py::object self, py::object selector, bool displayed,
                          bool enabled, py::object wait_timeout, bool reading, py::handle properti) {
    PageSearch out;
    out.found = py::none();
    std::optional<py::list> steps = page_steps(g, selector);
    if (!steps) return out;
    py::object driver = self.attr("_driver");
    py::list items = py::list(selector);
    py::list pass = *steps;
    py::object props = py::reinterpret_borrow<py::object>(properti);
    py::cpp_function attempt(
        [g, driver, items, pass, displayed, enabled, reading, props]() -> py::object {
            return page_attempt(g, driver, items, pass, enabled, displayed, reading, props);
        },
        py::name("process"));
    py::object answer = g["probe"](attempt,
                                   py::make_tuple(g["NoSuchElementException"], g["SelectorError"]),
                                   py::arg("wait_timeout") = wait_timeout);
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
