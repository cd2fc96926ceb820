// The trigger module: trigger extensions, their registry and the run's
// configuration item TRIGGER.
#include "trigger.hpp"

namespace py = pybind11;

namespace {

// TRIGGER: the trigger every test uses, by name.
void register_trigger_item(tessaly::ModuleInit& init, const tessaly::Globals& g) {
    py::object trigger_str = g["TriggerStr"];
    py::object item = g["ItemConfig"](py::str("TRIGGER"), trigger_str, trigger_str(py::str("")),
                                      py::str("Триггер для всех тестов"), trigger_str, trigger_str,
                                      g["BaseTrigger"].attr("has_trigger"));
    tessaly::register_item(init, item);
}

}  // namespace

TESSALY_MODULE(trigger, exec_trigger)

static void exec_trigger(tessaly::ModuleInit& init) {
    tessaly::Globals g = tessaly::Globals::of(init.module);
    init.bind_from("errors", "TestConfigError");
    init.bind_from("errors", "TriggerNothing");
    init.bind_from("parameter", "CONFIG");
    init.bind_from("parameter", "ItemConfig");
    init.bind("__all__", py::make_tuple(py::str("BaseTrigger")));
    init.bind("_TRIGGERS", py::dict());
    trigger::bind_call_object(init);
    trigger::bind_registry(init);
    register_trigger_item(init, g);
}
