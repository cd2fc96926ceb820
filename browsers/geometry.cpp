// Rect tuples of elements and of the window, and moving and resizing the
// window with its minimum size.
#include "actions.hpp"

namespace browsers {

namespace {

// The smallest window a test may declare (the configured page size accepts
// no less): at least 516 wide and 134 high.
const int kMinWidth = 516;
const int kMinHeight = 134;

bool below(py::handle value, int limit) {
    return tessaly::compare(value, py::int_(limit), Py_LT);
}

py::object at_least(py::handle value, int limit) {
    if (below(value, limit)) return py::int_(limit);
    return py::reinterpret_borrow<py::object>(value);
}

// An element the page replaces while its rect is read is searched again, as
// a read of its text is.
py::object element_rect(const Globals& g, py::object self, py::object selector,
                        py::object wait_timeout) {
    auto search = [&]() -> py::object {
        return self.attr("get_element")(selector, py::arg("wait_timeout") = wait_timeout);
    };
    auto read = [&](py::object el) -> py::object { return el.attr("rect"); };
    return restart_on_stale(g, self, selector, true, wait_timeout, search, read);
}

py::object rect(const Globals& g, py::object self, py::object selector, py::object wait_timeout) {
    py::object r;
    if (tessaly::truth(selector))
        r = element_rect(g, self, selector, wait_timeout);
    else
        r = self.attr("_driver").attr("get_window_rect")();
    if (!tessaly::truth(r)) return py::make_tuple(0, 0, 0, 0);
    return py::make_tuple(r["x"], r["y"], r["height"], r["width"]);
}

py::object set_rect(py::object self, py::object x, py::object y, py::object width,
                    py::object height) {
    py::tuple now = py::tuple(self.attr("rect")());
    if (!tessaly::truth(width) || below(width, 0)) width = now[3];
    if (!tessaly::truth(height) || below(height, 0)) height = now[2];
    py::object driver = self.attr("_driver");
    driver.attr("set_window_size")(at_least(width, kMinWidth), at_least(height, kMinHeight));
    driver.attr("set_window_position")(x.is_none() ? py::object(now[0]) : x,
                                       y.is_none() ? py::object(now[1]) : y);
    return py::none();
}

}  // namespace

void add_geometry_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "rect",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return rect(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector") = py::none(), py::arg("wait_timeout") = py::none());
    b.method("set_rect", &set_rect, py::arg("self"), py::arg("x") = py::none(),
             py::arg("y") = py::none(), py::arg("width") = py::none(),
             py::arg("height") = py::none());
}

}  // namespace browsers
