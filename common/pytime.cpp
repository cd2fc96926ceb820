#include "pytime.hpp"

namespace tessaly {

void sleep(double seconds) {
    py::module_::import("time").attr("sleep")(seconds < 0 ? 0.0 : seconds);
}

double monotonic() {
    return py::module_::import("time").attr("monotonic")().cast<double>();
}

double wall_time() {
    return py::module_::import("time").attr("time")().cast<double>();
}

}  // namespace tessaly
