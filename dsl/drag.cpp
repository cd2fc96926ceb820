// Drag and drop (DND onto an element, OFFSET_DND by an offset) and UPLOAD.
// The declarations (bases, constructor, kept arguments); the calls, waits,
// weights and printable forms are in drag_upload.cpp.
#include "elements.hpp"

namespace dsl {

py::object make_offset_dnd(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g, "OFFSET_DND",
        {required("selector"), required("x"), required("y"), wait("_wait_timeout")},
        &offset_dnd_behaviour);
}

py::object make_dnd(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "DND",
                           {required("selector1"), required("selector2"), wait("_wait_timeout")},
                           &dnd_behaviour);
}

py::object make_upload(ModuleInit& init, const Globals& g) {
    return element_command(init, g, "UPLOAD",
                           {required("selector"), required("path"), wait("_wait_timeout")},
                           &upload_behaviour);
}

}  // namespace dsl
