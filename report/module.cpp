// The reporters of a run: the registry of reporter classes, their interface,
// the console reporter and the configuration item REPORTS.
#include "report.hpp"

namespace py = pybind11;

TESSALY_MODULE(report, exec_report)

static void exec_report(tessaly::ModuleInit& init) {
    // Taken before anything is bound and read by name later, which is how make_console finds the
    // BaseReport bound further down.
    report::Globals g = report::Globals::of(init.module);
    init.bind_from("errors", "ParameterError");
    for (const char* name : {"time_format", "format_list", "reduce"})
        init.bind_from("toolkin", name);
    for (const char* name : {"CONFIG", "COMMAND_STATUS", "ItemConfig", "serial_list",
                             "deserial_list"})
        init.bind_from("parameter", name);
    init.bind("__all__", py::make_tuple("BaseReport", "Console"));
    // Must exist before the first reporter class is made, because the metaclass registers classes
    // in it.
    init.bind("_REPORTS", py::dict());
    py::object meta = report::make_meta_report(init, g);
    init.bind("MetaReport", meta);
    init.bind("BaseReport", report::make_base_report(init, meta));
    init.def_fn("status_color", [g](py::object status) { return report::status_color(g, status); },
                py::arg("status"));
    // Needs BaseReport and MetaReport bound already; making the class registers it under the key
    // "console".
    init.bind("Console", report::make_console(init, g));
    init.bind("ReportTuple", report::make_report_tuple(init, g));
    // Comes last because the item uses ReportTuple, BaseReport and ItemConfig, and its default
    // names the "console" reporter.
    report::register_reports_item(init, g);
}
