// The trigger module: trigger extensions, their registry and the run's
// configuration item TRIGGER.
#include "parts.hpp"

namespace py = pybind11;

TESSALY_MODULE(trigger, exec_trigger)

static void exec_trigger(tessaly::ModuleInit& init) {
    init.bind_from("errors", "TestConfigError");
    init.bind_from("errors", "TriggerNothing");
    init.bind_from("parameter", "CONFIG");
    py::object item_config = init.bind_from("parameter", "ItemConfig");
    init.bind("__all__", py::make_tuple(py::str("BaseTrigger")));
    init.bind("_TRIGGERS", py::dict());
    trigger::bind_call_object(init);
    trigger::bind_registry(init);

    py::object trigger_str = init.module.attr("TriggerStr");
    py::object item = item_config(py::str("TRIGGER"), trigger_str, trigger_str(py::str("")),
                                  py::str("Триггер для всех тестов"), trigger_str, trigger_str,
                                  init.module.attr("BaseTrigger").attr("has_trigger"));
    item_config.attr("registrator")(item);
}
