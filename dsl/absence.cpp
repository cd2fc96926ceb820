// NOT: an element gone from the page, or an attribute gone from an element.
#include "elements.hpp"

namespace dsl {

namespace {

bool attribute_gone(py::handle values) {
    py::list only_none;
    only_none.append(py::none());
    return !truth(values) || py::reinterpret_borrow<py::object>(values).equal(only_none);
}

// Re-reads the attribute until it is gone or the deadline passes. The first
// read is always made, so a deadline already past (a negative wait) judges
// what the page holds now, never a value left from an earlier call.
void wait_attribute_gone(const Globals& g, py::object self, py::object browser) {
    py::object clock = g["time"].attr("monotonic");
    py::object wait = self.attr("_wait_timeout");
    py::object deadline = clock() + (truth(wait) ? wait : config(g, "WAIT_TIMEOUT"));
    py::object wanted = py::str("attr::") + self.attr("_attr");
    do {
        self.attr("_data") = browser.attr("element_properti")(self.attr("_selector"), wanted, false,
                                                              py::arg("wait_timeout") = wait);
        if (attribute_gone(self.attr("_data"))) return;
        if (tessaly::sleep_unless_stopped(config(g, "WAIT_FREQUENCY"))) break;
    } while (deadline > clock());
    raise_failed(g, py::str("Атрибут элемента не удалён!"));
}

py::object not_call(const Globals& g, py::object self, py::object browser) {
    py::object selector = resolve_attr(g, self, "_selector", browser);
    py::object attr = resolve_attr(g, self, "_attr", browser);
    if (truth(attr)) {
        wait_attribute_gone(g, self, browser);
        return py::none();
    }
    py::list selectors;
    selectors.append(selector);
    self.attr("_data") = browser.attr("is_not_element")(selectors, self.attr("_wait_timeout"));
    if (truth(self.attr("_data"))) raise_failed(g, py::str("Элементы найдены!"));
    return py::none();
}

py::object not_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    out.append(pair("Атрибуты", self.attr("_attr")));
    return out;
}

py::object not_repr(const Globals&, py::object self) {
    py::object inner = printable(self.attr("_selector"));
    py::object attr = self.attr("_attr");
    if (truth(attr)) inner = inner + py::str(", ") + printable(attr);
    return call_form("NOT", inner);
}

}  // namespace

void not_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &not_call);
    add_stored_wait(b, g);
    add_kept_data(b, g);
    add_method(b, g, "debug_data", &not_debug);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &not_repr);
}

}  // namespace dsl
