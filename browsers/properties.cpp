// Element properties: DOM properties, "attr::" attributes, "css::" computed
// values and the default property by tag, of one element or of every match.
#include "location.hpp"

namespace browsers {

namespace {

py::object head(py::handle text, py::ssize_t n) {
    return py::reinterpret_borrow<py::object>(text)[py::slice(py::none(), py::int_(n), py::none())];
}

py::object tail(py::handle text, py::ssize_t n) {
    return py::reinterpret_borrow<py::object>(text)[py::slice(py::int_(n), py::none(), py::none())];
}

// The read of one element as a list_untul predicate.
py::object reader(const Globals& g, py::handle el, py::handle name) {
    py::tuple how = py::tuple(g["get_property_method"](name));
    return g["wait_element_properti"](el, how[0], how[1]);
}

// A replaced element is read again for a text selector, until the call's
// wait (counted from the first attempt) has passed; after that, or for any
// other selector, the stale error goes to the caller.
bool may_restart(const Globals& g, py::handle selector, double deadline) {
    return PyUnicode_Check(selector.ptr()) && tessaly::monotonic() < deadline;
}

double restart_deadline(const Globals& g, py::handle wait_timeout) {
    return tessaly::monotonic() + py::float_(wait_seconds(g, wait_timeout)).cast<double>();
}

py::object element_properti(const Globals& g, py::object self, py::object selector,
                            py::object properti, py::object displayed, py::object wait_timeout) {
    py::list empty;
    if (!py::bool_(selector)) return empty;
    double deadline = restart_deadline(g, wait_timeout);
    py::object name = properti;
    while (true) {
        py::object element = self.attr("get_element")(selector, py::arg("displayed") = displayed,
                                                      py::arg("wait_timeout") = wait_timeout);
        try {
            if (!py::bool_(name)) name = g["default_properti"](element);
            py::list calls;
            calls.append(reader(g, element, name));
            return g["list_untul"](self.attr("_driver"), calls, wait_seconds(g, wait_timeout));
        } catch (py::error_already_set& e) {
            if (!e.matches(g["StaleElementReferenceException"]) || !may_restart(g, selector, deadline))
                throw;
        }
    }
}

py::object elements_properti(const Globals& g, py::object self, py::object selector,
                             py::object properti, py::object displayed, py::object wait_timeout) {
    py::list empty;
    if (!py::bool_(selector)) return empty;
    double deadline = restart_deadline(g, wait_timeout);
    while (true) {
        py::object elements = self.attr("get_elements")(
            selector, py::arg("displayed") = displayed, py::arg("wait_timeout") = wait_timeout);
        try {
            // A match that never reached the asked state (None) is not read:
            // its place stays None.
            std::vector<py::object> names;
            for (py::handle el : elements) {
                if (el.is_none())
                    names.push_back(py::none());
                else
                    names.push_back(py::bool_(properti) ? properti : g["default_properti"](el));
            }
            py::list calls;
            std::vector<py::ssize_t> places;
            py::ssize_t i = 0;
            for (py::handle el : elements) {
                if (!el.is_none()) {
                    calls.append(reader(g, el, names[i]));
                    places.push_back(i);
                }
                ++i;
            }
            py::object values = g["list_untul"](self.attr("_driver"), calls, wait_seconds(g, wait_timeout));
            py::list result;
            for (py::ssize_t k = 0; k < i; ++k) result.append(py::none());
            py::ssize_t k = 0;
            for (py::handle v : values) result[places[k++]] = v;
            return result;
        } catch (py::error_already_set& e) {
            if (!e.matches(g["StaleElementReferenceException"]) || !may_restart(g, selector, deadline))
                throw;
        }
    }
}

}  // namespace

py::object get_property_method(py::object properti) {
    if (head(properti, 5).equal(py::str("css::")))
        return py::make_tuple("value_of_css_property", tail(properti, 5));
    if (head(properti, 6).equal(py::str("attr::")))
        return py::make_tuple("get_attribute", tail(properti, 6));
    return py::make_tuple("get_property", properti);
}

py::object default_properti(py::object el) {
    py::object tag = el.attr("tag_name").attr("lower")();
    for (const char* name : {"input", "textarea", "select", "progress", "param"})
        if (tag.equal(py::str(name))) return py::str("value");
    if (tag.equal(py::str("option"))) return py::str("selected");
    return py::str("textContent");
}

void bind_default_properti(tessaly::ModuleInit& init, const Globals&) {
    init.def_fn("default_properti", &default_properti, py::arg("el"));
}

void bind_get_property_method(tessaly::ModuleInit& init, const Globals&) {
    init.def_fn("get_property_method", &get_property_method, py::arg("properti"));
}

void add_properties_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "element_properti",
        [g](py::object self, py::object selector, py::object properti, py::object displayed,
            py::object wait_timeout) {
            return element_properti(g, self, selector, properti, displayed, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("properti"), py::arg("displayed") = true,
        py::arg("wait_timeout") = py::none());
    b.method(
        "elements_properti",
        [g](py::object self, py::object selector, py::object properti, py::object displayed,
            py::object wait_timeout) {
            return elements_properti(g, self, selector, properti, displayed, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("properti"), py::arg("displayed") = true,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
