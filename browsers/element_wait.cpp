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

}  // namespace

py::object wait_all_elements_located(const Globals& g, py::object locator, py::object idx) {
    return py::cpp_function(
        [g, locator, idx](py::object driver) -> py::object {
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
        },
        py::name("_predicate"), py::arg("driver"));
}

py::object wait_element(const Globals& g, py::object el, py::object enabled, py::object displayed) {
    bool want_enabled = tessaly::truth(enabled), want_displayed = tessaly::truth(displayed);
    return py::cpp_function(
        [g, el, want_enabled, want_displayed](py::object driver) {
            return state_of(g, el, want_enabled, want_displayed, driver);
        },
        py::name("_predicate"), py::arg("driver"));
}

py::object value_in_element(const Globals& g, py::object el, py::object text) {
    return py::cpp_function(
        [g, el, text](py::object driver) -> bool {
            py::object value;
            try {
                value = el.attr("get_attribute")("value");
            } catch (py::error_already_set& e) {
                if (e.matches(g["WebDriverException"])) return false;
                throw;
            }
            // An element without a value property reads as empty.
            if (value.is_none()) value = py::str("");
            // A text is looked for in the whole value, so white space typed
            // at its ends is found too; white space the browser added
            // around it does not matter either way.
            if (tessaly::truth(text)) {
                return tessaly::contains(value, text);
            }
            return !tessaly::truth(value.attr("strip")());
        },
        py::name("_predicate"), py::arg("driver"));
}

py::object wait_element_property(py::object el, py::object attr, py::object properti) {
    return py::cpp_function(
        [el, attr, properti](py::object driver) -> py::object {
            // An attribute is read as the attribute table reads it: None
            // when the element lacks it (the client's call would answer a
            // property of the same name).
            py::list one;
            one.append(el);
            if (attr.equal(py::str("get_attribute")) && scriptable(one))
                return element_values(el.attr("parent"), one, py::str("attr::") + properti)[0];
            return py::getattr(el, attr)(properti);
        },
        py::name("_predicate"), py::arg("driver"));
}

void bind_value_in_element(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn(
        "value_in_element",
        [g](py::object el, py::object text) { return value_in_element(g, el, text); },
        py::arg("el"), py::arg("text"));
}

void bind_wait_element_property(tessaly::ModuleInit& init, const Globals&) {
    init.def_fn("wait_element_properti", &wait_element_property, py::arg("el"), py::arg("attr"),
                py::arg("properti"), py::pos_only());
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
