// PNG screenshots of the current window or of one element.
#include "location.hpp"

namespace browsers {

namespace {

py::object screenshot(const Globals& g, py::object self, py::object selector, py::object wait_timeout) {
    // A replaced element is searched again for a text selector, until the
    // call's wait (from the first attempt) has passed.
    double deadline =
        tessaly::monotonic() + py::float_(wait_seconds(g, wait_timeout)).cast<double>();
    while (true) {
        try {
            if (py::bool_(selector))
                return self.attr("get_element")(selector, py::arg("wait_timeout") = wait_timeout)
                    .attr("screenshot_as_png");
            return self.attr("_driver").attr("get_screenshot_as_png")();
        } catch (py::error_already_set& e) {
            if (e.matches(g["StaleElementReferenceException"]) && PyUnicode_Check(selector.ptr()) &&
                tessaly::monotonic() < deadline)
                continue;
            if (e.matches(g["WebDriverException"]) || e.matches(g["HTTPError"])) return py::bytes("");
            throw;
        }
    }
}

}  // namespace

void add_element_screenshot_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "screenshot",
        [g](py::object self, py::object selector, py::object wait_timeout) {
            return screenshot(g, self, selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector") = "", py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
