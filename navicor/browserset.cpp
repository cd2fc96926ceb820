// BrowserSet, the value type of the BROWSERS item, and the item itself.
#include "navicor.hpp"

namespace navicor {

py::object make_browser_set(tessaly::ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "BrowserSet");
    b.base(reinterpret_cast<PyObject*>(&PyFrozenSet_Type));
    // The live view: names registered later show up in it.
    b.classmethod("keys", [g](py::object cls) { return py::dict(g["_BROWSERS"]).attr("keys")(); });
    return b.build();
}

void register_browsers_item(tessaly::ModuleInit& init, const Globals& g) {
    py::cpp_function deserialize(
        [g](py::object value) { return g["BrowserSet"](g["deserial_set"](value)); },
        py::name("deserial_browsers"));
    py::object item_config = g["ItemConfig"];
    py::list names;
    names.append(py::str("chrome"));
    py::object item = item_config(
        py::arg("name") = "BROWSERS", py::arg("data_type") = g["BrowserSet"],
        py::arg("default") = g["BrowserSet"](names),
        py::arg("description") = "Список используемых браузеров",
        py::arg("serialize") = g["serial_list"], py::arg("desirialize") = deserialize,
        py::arg("validator") = g["WebBrowser"].attr("has_browser"), py::arg("key") = "b",
        py::arg("full_key") = "browser");
    tessaly::register_item(init, item);
}

// The run engine sits above this module: it registers its count of running
// workers in `_WORKER_COUNT` when it is imported. Without one, no worker runs.
py::object count_process(const Globals& g) {
    py::object running = g["_WORKER_COUNT"];
    if (running.is_none()) return py::int_(0);
    return running();
}

}  // namespace navicor
