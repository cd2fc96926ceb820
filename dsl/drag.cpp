// Drag and drop (DND onto an element, OFFSET_DND by an offset) and UPLOAD.
// The declarations are complete (bases, constructor, kept arguments); the
// calls, waits, weights and printable forms of these commands are added here
// when the element commands are built. Until then a call raises
// NotImplementedError (the default of the command protocol).
#include "dsl.hpp"

namespace dsl {

py::object make_offset_dnd(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "OFFSET_DND",
                            {required("selector"), required("x"), required("y"),
                             wait("_wait_timeout")});
}

py::object make_dnd(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "DND",
                            {required("selector1"), required("selector2"), wait("_wait_timeout")});
}

py::object make_upload(ModuleInit& init, const Globals& g) {
    return declared_command(init, g, "UPLOAD",
                            {required("selector"), required("path"), wait("_wait_timeout")});
}

}  // namespace dsl
