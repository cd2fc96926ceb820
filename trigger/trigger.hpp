// The binders of the trigger module's files, called by module.cpp in order.
#pragma once
#include "common.hpp"

namespace trigger {

namespace py = pybind11;
using tessaly::Globals;
using tessaly::ModuleInit;

void bind_call_object(ModuleInit& init);  // CallTriggerObject
// MetaTrigger, BaseTrigger, TriggerStr; the registry is the module's
// `_TRIGGERS`, already bound, and read at call time.
void bind_registry(ModuleInit& init);

}  // namespace trigger
