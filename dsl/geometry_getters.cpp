// Geometry getters: POS_X, POS_Y, HEIGHT and WIDTH read one item of the
// rect (x, y, height, width) of elements, or of the window without one.
#include "elements.hpp"

namespace dsl {

namespace {

// The one item of a rect, taken apart as `x, y, height, width = rect` would.
py::object rect_item(py::handle rect, int index) {
    py::list items;
    for (py::handle item : rect) items.append(item);
    long got = static_cast<long>(py::len(items));
    if (got > 4)
        tessaly::raise_builtin(PyExc_ValueError, py::str("too many values to unpack (expected 4)"));
    if (got < 4)
        tessaly::raise_builtin(
            PyExc_ValueError,
            tessaly::format("not enough values to unpack (expected 4, got %d)", py::int_(got)));
    return items[index];
}

// Every selector is read with its own full wait; the list of values is only
// kept once every selector has been read.
py::object read_geometry(const Globals& g, py::object self, py::object browser, int index) {
    py::object selectors = resolve_attr(g, self, "_selector", browser);
    py::object wait = self.attr("_wait_timeout");
    long n = static_cast<long>(py::len(selectors));
    if (n == 0) {
        self.attr("_data") = rect_item(browser.attr("rect")(), index);
    } else if (n == 1) {
        py::object first = selectors[py::int_(0)];
        self.attr("_data") =
            rect_item(browser.attr("rect")(first, py::arg("wait_timeout") = wait), index);
    } else {
        py::list values;
        for (py::handle selector : selectors)
            values.append(
                rect_item(browser.attr("rect")(selector, py::arg("wait_timeout") = wait), index));
        self.attr("_data") = values;
    }
    return py::none();
}

py::object pos_x_call(const Globals& g, py::object self, py::object browser) {
    return read_geometry(g, self, browser, 0);
}
py::object pos_y_call(const Globals& g, py::object self, py::object browser) {
    return read_geometry(g, self, browser, 1);
}
py::object height_call(const Globals& g, py::object self, py::object browser) {
    return read_geometry(g, self, browser, 2);
}
py::object width_call(const Globals& g, py::object self, py::object browser) {
    return read_geometry(g, self, browser, 3);
}

// The selectors one per line; one that is no text shows its text form.
py::object geometry_debug(const Globals&, py::object self) {
    py::list texts;
    for (py::handle selector : self.attr("_selector")) texts.append(py::str(selector));
    py::list out;
    out.append(pair("Селекторы", py::str("\n").attr("join")(texts)));
    return out;
}

py::object geometry_form(py::object self, const char* name) {
    py::object selectors = self.attr("_selector");
    if (py::len(selectors) == 0) return py::str(name);
    return call_form(name, joined_forms(selectors, ","));
}

py::object pos_x_repr(const Globals&, py::object self) { return geometry_form(self, "POS_X"); }
py::object pos_y_repr(const Globals&, py::object self) { return geometry_form(self, "POS_Y"); }
py::object height_repr(const Globals&, py::object self) { return geometry_form(self, "HEIGHT"); }
py::object width_repr(const Globals&, py::object self) { return geometry_form(self, "WIDTH"); }

// The weight stays the command default of 1.
void geometry_behaviour(ClassBuilder& b, const Globals& g, Call call, Getter shown) {
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &geometry_debug);
    add_kept_data(b, g);
    add_call(b, g, call);
    add_method(b, g, "__repr__", shown);
}

}  // namespace

void pos_x_behaviour(ClassBuilder& b, const Globals& g) {
    geometry_behaviour(b, g, &pos_x_call, &pos_x_repr);
}
void pos_y_behaviour(ClassBuilder& b, const Globals& g) {
    geometry_behaviour(b, g, &pos_y_call, &pos_y_repr);
}
void height_behaviour(ClassBuilder& b, const Globals& g) {
    geometry_behaviour(b, g, &height_call, &height_repr);
}
void width_behaviour(ClassBuilder& b, const Globals& g) {
    geometry_behaviour(b, g, &width_call, &width_repr);
}

}  // namespace dsl
