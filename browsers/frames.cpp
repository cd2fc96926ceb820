// Frames: entering the frame a selector finds, and back to the top document.
#include "location.hpp"

namespace browsers {

namespace {

py::object frame(const Globals& g, py::object self, py::object selector, py::object wait_timeout) {
    py::object switch_to = self.attr("_driver").attr("switch_to");
    if (!tessaly::truth(selector)) {
        // A dialog that an action inside the frames opened refuses the way
        // back as it refuses the page read after an action in the top
        // document: the same failure either way.
        try {
            switch_to.attr("default_content")();
        } catch (py::error_already_set& e) {
            if (e.matches(g["UnexpectedAlertPresentException"])) raise_dialog_open(g, e);
            throw;
        }
        return py::none();
    }
    py::object element = self.attr("get_element")(selector, py::arg("wait_timeout") = wait_timeout);
    if (equals_zero(wait_timeout)) {
        switch_to.attr("frame")(element);
        return py::none();
    }
    make_wait(g, self.attr("_driver"), wait_seconds(g, wait_timeout))
        .attr("until")(g["frame_to_be_available_and_switch_to_it"](element));
    return py::none();
}

}  // namespace

void add_frames_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "frame",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return frame(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector") = "", py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
