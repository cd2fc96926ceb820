// The chain of a gesture made at one point (a double click, a context click,
// a click at an offset): the mouse goes there at once. The client moves it
// over 250 ms by default, a pause of its own in every such gesture; the
// events at the target are the same.
#include "actions.hpp"

namespace browsers {

py::object point_chain(const Globals& g, py::handle self) {
    return g["ActionChains"](self.attr("_driver"), py::arg("duration") = 0);
}

}  // namespace browsers
