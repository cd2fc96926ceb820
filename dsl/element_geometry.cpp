// Element geometry getters: POS_X, POS_Y, HEIGHT and WIDTH read one item of
// the rect (x, y, height, width) of elements, or of the window without one.
#include "elements.hpp"

namespace dsl {

namespace {

// The one item of a rect, taken apart as `x, y, height, width = rect` would.
py::object rect_item(py::handle rect, int index) {
    return tessaly::unpack(rect, 4)[static_cast<size_t>(index)];
}

// Every selector is read with its own full wait; the list of values is only
// kept once every selector has been read.
py::object read_geometry(const Globals& g, py::object self, py::object browser, int index) {
    py::object selectors = resolve_selector(g, self, "_selector", browser);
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

// The call of a getter of the rect's item at `index`.
template <int index>
py::object read_rect_item(const Globals& g, py::object self, py::object browser) {
    return read_geometry(g, self, browser, index);
}

// The selectors one per line; one that is no text shows its text form.
py::object selectors_per_line(const Globals&, py::object self) {
    py::list texts;
    for (py::handle selector : self.attr("_selector")) texts.append(py::str(selector));
    py::list out;
    out.append(pair("Селекторы", py::str("\n").attr("join")(texts)));
    return out;
}

void no_geometry_yet(py::handle self, const Bound&) { self.attr("_data") = py::int_(0); }

// The weight stays the command default of 1.
py::object geometry_getter(ModuleInit& init, const Globals& g, const char* name, Call call) {
    return element_command(init, g,
                           {.name = name,
                            .params = {variadic("selector"), wait("_wait_timeout")},
                            .call = call,
                            .keeps_data = true,
                            .methods = {{"debug_data", &selectors_per_line}},
                            .repr = selectors_shown(name, true),
                            .extras = &no_geometry_yet});
}

}  // namespace

py::object make_pos_x(ModuleInit& init, const Globals& g) {
    return geometry_getter(init, g, "POS_X", &read_rect_item<0>);
}
py::object make_pos_y(ModuleInit& init, const Globals& g) {
    return geometry_getter(init, g, "POS_Y", &read_rect_item<1>);
}
py::object make_height(ModuleInit& init, const Globals& g) {
    return geometry_getter(init, g, "HEIGHT", &read_rect_item<2>);
}
py::object make_width(ModuleInit& init, const Globals& g) {
    return geometry_getter(init, g, "WIDTH", &read_rect_item<3>);
}

}  // namespace dsl
