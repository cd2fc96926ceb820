// Drag and drop: DND onto another element, OFFSET_DND by a distance.
#include "elements.hpp"

namespace dsl {

namespace {

// Both selectors are resolved before the drag starts, source first, so a failure in either leaves
// the drag undone.
py::object dnd_call(const Globals& g, py::object self, py::object browser) {
    py::object source = resolve_selector(g, self, "_selector1", browser);
    py::object target = resolve_selector(g, self, "_selector2", browser);
    browser.attr("drag_and_drop")(source, target, self.attr("_wait_timeout"));
    return py::none();
}

// The distances are resolved before the selector.
py::object offset_dnd_call(const Globals& g, py::object self, py::object browser) {
    // The resolved values are read back from self in the next call, so resolve_attrs has to store
    // them there.
    resolve_attrs(g, self, {"_x", "_y", "_selector"}, browser);
    browser.attr("drag_and_drop_offset")(self.attr("_selector"), self.attr("_x"), self.attr("_y"),
                                         self.attr("_wait_timeout"));
    return py::none();
}

}  // namespace

// The weight is tied to _selector1 by name because this command has no _selector attribute. The
// designated initializers must keep the order in which the struct declares its fields.
py::object make_dnd(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "DND",
         .params = {required("selector1"), required("selector2"), wait("_wait_timeout")},
         .call = &dnd_call,
         .debug = {{"Селектор 1", "_selector1"}, {"Селектор 2", "_selector2"}},
         .weight = 3,
         .weighed = "_selector1",
         .repr = args_shown("DND", {"_selector1", "_selector2"})});
}

// The parameters and the repr go selector, x, y, unlike the order of resolving in offset_dnd_call.
// Debug rows and the weighed attribute are not given, so the struct's defaults apply.
py::object make_offset_dnd(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "OFFSET_DND",
         .params = {required("selector"), required("x"), required("y"), wait("_wait_timeout")},
         .call = &offset_dnd_call,
         .weight = 1,
         .repr = args_shown("OFFSET_DND", {"_selector", "_x", "_y"})});
}

}  // namespace dsl
