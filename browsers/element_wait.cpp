// Wait conditions polled by WebDriverWait and poll_until_all: located elements,
// element state, a typed value arrived, one property read.
#include "location.hpp"

namespace browsers {

namespace {

py::object state_of(const Globals& g, py::handle el, bool enabled, bool displayed, py::handle driver) {
    if (is_list_or_tuple(el)) {
        tessaly::RecursionGuard guard(" in wait_element");
        py::list results;
        for (py::handle item : el) results.append(state_of(g, item, enabled, displayed, driver));
        return py::type::of(el)(results);
    }
    py::object element = py::reinterpret_borrow<py::object>(el);
    if (enabled && displayed) {
        if (tessaly::truth(element.attr("is_enabled")()) && tessaly::truth(element.attr("is_displayed")()))
            return element;
    } else if (displayed) {
        if (tessaly::truth(element.attr("is_displayed")())) return element;
    } else if (enabled) {
        if (tessaly::truth(element.attr("is_enabled")())) return element;
    }
    PyErr_SetNone(g["NoSuchElementException"].ptr());
    throw py::error_already_set();
}

// The checks below are made when a wait starts: each reads the module's
// names and the wait's objects from `held` (the module first), which the
// collector sees.
py::object all_located(py::tuple held, py::object driver) {
    Globals g = Globals::of(held[0]);
    py::object locator = held[1], idx = held[2];
    try {
        py::object found = driver.attr("find_elements")(*py::tuple(locator));
        if (tessaly::truth(found) && !idx.is_none()) {
            py::list one;
            one.append(found[idx]);
            return one;
        }
        return found;
    } catch (py::error_already_set& e) {
        if (e.matches(g["NoSuchElementException"]) || e.matches(PyExc_IndexError))
            return py::bool_(false);
        throw;
    }
}

py::object element_in_state(py::tuple held, py::object driver) {
    return state_of(Globals::of(held[0]), held[1], tessaly::truth(held[2]), tessaly::truth(held[3]),
                    driver);
}

py::object value_arrived(py::tuple held, py::object driver) {
    Globals g = Globals::of(held[0]);
    py::object el = held[1], text = held[2];
    py::object value;
    try {
        value = el.attr("get_attribute")("value");
    } catch (py::error_already_set& e) {
        if (!e.matches(g["WebDriverException"])) throw;
        no_dialog_ridden_out(g, e);
        return py::bool_(false);
    }
    // An element without a value property reads as empty.
    if (value.is_none()) value = py::str("");
    // A text is looked for in the whole value, so white space typed
    // at its ends is found too; white space the browser added
    // around it does not matter either way.
    if (tessaly::truth(text)) return py::bool_(tessaly::contains(value, text));
    return py::bool_(!tessaly::truth(value.attr("strip")()));
}

py::object property_read(py::tuple held, py::object driver) {
    Globals g = Globals::of(held[0]);
    py::object el = held[1], attr = held[2], properti = held[3];
    // An attribute is read as the attribute table reads it: None
    // when the element lacks it (the client's call would answer a
    // property of the same name).
    py::list one;
    one.append(el);
    if (attr.equal(py::str("get_attribute")) && scriptable(g, one))
        return element_values(el.attr("parent"), one, py::str("attr::") + properti)[0];
    return py::getattr(el, attr)(properti);
}

}  // namespace

py::object held_predicate(py::object (*check)(py::tuple, py::object), py::tuple held) {
    return tessaly::bind_held(
        py::cpp_function(check, py::name("_predicate"), py::arg("held"), py::arg("driver")), held);
}

py::object held_call(py::object (*call)(py::tuple), py::tuple held) {
    return tessaly::bind_held(py::cpp_function(call, py::arg("held")), held);
}

py::object wait_all_elements_located(const Globals& g, py::object locator, py::object idx) {
    return held_predicate(&all_located, py::make_tuple(g.module(), locator, idx));
}

py::object wait_element(const Globals& g, py::object el, py::object enabled, py::object displayed) {
    py::bool_ want_enabled(tessaly::truth(enabled)), want_displayed(tessaly::truth(displayed));
    return held_predicate(&element_in_state,
                          py::make_tuple(g.module(), el, want_enabled, want_displayed));
}

py::object value_in_element(const Globals& g, py::object el, py::object text) {
    return held_predicate(&value_arrived, py::make_tuple(g.module(), el, text));
}

py::object wait_element_property(const Globals& g, py::object el, py::object attr, py::object properti) {
    return held_predicate(&property_read, py::make_tuple(g.module(), el, attr, properti));
}

void bind_value_in_element(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn(
        "value_in_element",
        [g](py::object el, py::object text) { return value_in_element(g, el, text); },
        py::arg("el"), py::arg("text"));
}

void bind_wait_element_property(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn(
        "wait_element_properti",
        [g](py::object el, py::object attr, py::object properti) {
            return wait_element_property(g, el, attr, properti);
        },
        py::arg("el"), py::arg("attr"), py::arg("properti"), py::pos_only());
}

void bind_wait_element(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn(
        "wait_element",
        [g](py::object el, py::object enabled, py::object displayed) {
            return wait_element(g, el, enabled, displayed);
        },
        py::arg("el"), py::arg("enabled"), py::arg("displayed"));
}

void bind_wait_all_elements_located(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn(
        "wait_all_elements_located",
        [g](py::object locator, py::object idx) { return wait_all_elements_located(g, locator, idx); },
        py::arg("locator"), py::arg("idx") = py::none());
}

}  // namespace browsers
