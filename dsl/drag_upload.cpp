// Drag and drop (DND onto another element, OFFSET_DND by a distance) and
// UPLOAD of a local file to file inputs.
#include "elements.hpp"

namespace dsl {

namespace {

// ---- DND ----

py::object dnd_call(const Globals& g, py::object self, py::object browser) {
    // The resolved values are used straight from the return, source before target, and the drag is
    // asked for once both are known.
    py::object source = resolve_attr(g, self, "_selector1", browser);
    py::object target = resolve_attr(g, self, "_selector2", browser);
    browser.attr("drag_and_drop")(source, target, self.attr("_wait_timeout"));
    return py::none();
}

// The rows read the attributes as they stand at the time of the call; nothing is resolved here, so
// no browser is needed.
py::object dnd_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор 1", self.attr("_selector1")));
    out.append(pair("Селектор 2", self.attr("_selector2")));
    return out;
}

// The selectors are joined in dragging order, source then target, with printable applied to each
// one separately.
py::object dnd_repr(const Globals&, py::object self) {
    py::object inner =
        printable(self.attr("_selector1")) + py::str(", ") + printable(self.attr("_selector2"));
    return call_form("DND", inner);
}

// ---- OFFSET_DND ----

// The distances are resolved before the selector.
py::object offset_dnd_call(const Globals& g, py::object self, py::object browser) {
    // Returned values are ignored here: the call below reads the three attributes from self, so it
    // depends on resolve_attr having stored them.
    for (const char* attr : {"_x", "_y", "_selector"}) resolve_attr(g, self, attr, browser);
    browser.attr("drag_and_drop_offset")(self.attr("_selector"), self.attr("_x"), self.attr("_y"),
                                         self.attr("_wait_timeout"));
    return py::none();
}

// Shows the selector first and then x and y, although offset_dnd_call resolves the distances
// first.
py::object offset_dnd_repr(const Globals&, py::object self) {
    py::object inner = printable(self.attr("_selector")) + py::str(", ") +
                       printable(self.attr("_x")) + py::str(", ") + printable(self.attr("_y"));
    return call_form("OFFSET_DND", inner);
}

// ---- UPLOAD ----

// A collection of selectors is several file inputs, each given the file.
py::object upload_call(const Globals& g, py::object self, py::object browser) {
    // The path is resolved once, before the selectors, and read from self for each upload, so all
    // the inputs of one call get the same path.
    resolve_attr(g, self, "_path", browser);
    py::object selectors = resolve_attr(g, self, "_selector", browser);
    // self and browser are captured by value, so the callback holds its own references to both
    // Python objects. For ["#a", "#b"] it is meant to run twice, with x as one selector each time.
    each_selector(g, selectors, [self, browser](py::object x) {
        // The whole _wait_timeout goes to each upload; it is not shared out among several inputs.
        return browser.attr("upload")(x, self.attr("_path"),
                                      py::arg("wait_timeout") = self.attr("_wait_timeout"));
    });
    return py::none();
}

py::object upload_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    out.append(pair("Путь к файлу", self.attr("_path")));
    return out;
}

// A collection of selectors is printed as one argument, followed by the path.
py::object upload_repr(const Globals&, py::object self) {
    py::object inner =
        printable(self.attr("_selector")) + py::str(", ") + printable(self.attr("_path"));
    return call_form("UPLOAD", inner);
}

}  // namespace

// The weight names _selector1, as DND keeps its selectors in numbered attributes and has no
// _selector.
void dnd_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &dnd_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &dnd_debug);
    add_selector_weight(b, g, "_selector1", 3);
    add_method(b, g, "__repr__", &dnd_repr);
}

// Unlike DND and UPLOAD, no debug_data is added here, so this class keeps whatever its builder or
// bases provide.
void offset_dnd_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &offset_dnd_call);
    add_stored_wait(b, g);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &offset_dnd_repr);
}

// The weight is computed from _selector with 2, where OFFSET_DND passes 1 and DND passes 3; the
// path plays no part in it.
void upload_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &upload_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &upload_debug);
    add_selector_weight(b, g, "_selector", 2);
    add_method(b, g, "__repr__", &upload_repr);
}

}  // namespace dsl
