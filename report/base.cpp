// BaseReport: the interface every reporter has. Each event method receives
// one action record and does nothing; reporters override what they need.
#include "report.hpp"

namespace report {

namespace {

const char* const EVENTS[] = {
    "start",   "start_step", "stop_step",   "sub_test",      "message",
    "error",   "warning",    "action",      "test_error",    "fatal_error",
    "timeout_error", "scip_test", "stop_test",
};

}  // namespace

py::object make_base_report(ModuleInit& init, py::handle meta) {
    ClassBuilder b(init.module, "BaseReport");
    b.meta(meta);
    for (const char* event : EVENTS)
        b.method(event, [](py::object self, py::object report) {}, py::arg("self"),
                 py::arg("report"));
    b.method("close", [](py::object self) {});
    b.method("__repr__", [](py::object self) {
        return py::str(py::type::of(self).attr("__name__"));
    });
    b.alias("__str__", "__repr__");
    return b.build();
}

}  // namespace report
