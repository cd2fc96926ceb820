// ReportTuple, the value type of the REPORTS item, and the item itself.
#include "report.hpp"

namespace report {

py::object make_report_tuple(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "ReportTuple");
    b.base(reinterpret_cast<PyObject*>(&PyTuple_Type));
    // The live view: reporters registered later show up in it.
    b.classmethod("keys", [g](py::object cls) { return py::dict(g["_REPORTS"]).attr("keys")(); });
    return b.build();
}

void register_reports_item(ModuleInit& init, const Globals& g) {
    py::cpp_function deserialize(
        [g](py::object value) { return g["ReportTuple"](g["deserial_list"](value)); },
        py::name("deserial_reports"));
    py::list names;
    names.append(py::str("console"));
    py::object item_config = g["ItemConfig"];
    py::object item = item_config(
        py::arg("name") = "REPORTS", py::arg("data_type") = g["ReportTuple"],
        py::arg("default") = g["ReportTuple"](names),
        py::arg("description") = "Список отчётов", py::arg("serialize") = g["serial_list"],
        py::arg("desirialize") = deserialize,
        py::arg("validator") = g["BaseReport"].attr("has_report"), py::arg("key") = "r",
        py::arg("full_key") = "reports");
    // Taken out of the catalogue again if the import fails after this.
    tessaly::register_item(init, item);
}

}  // namespace report
