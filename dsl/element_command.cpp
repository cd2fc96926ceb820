// What every element command shares: its class made from one description,
// the stored wait, the weight of its selectors, printable forms and the walk
// over several selectors.
#include "elements.hpp"

namespace dsl {

namespace {

// The lambda holds its own copy of `shown`, because __repr__ is called long after the description
// it came from is gone.
void add_shown(ClassBuilder& b, Shown shown) {
    b.method("__repr__", [shown](py::object self) { return shown(self); }, py::arg("self"));
}

// With no selectors, a name such as FRAME shows as "FRAME" when `bare_when_none` is true, and as
// "FRAME()" when it is false.
py::object selectors_form(py::handle self, const char* name, bool bare_when_none) {
    py::object selectors = self.attr("_selector");
    if (bare_when_none && !truth(selectors)) return py::str(name);
    return call_form(name, joined_forms(selectors, ","));
}

}  // namespace

// A command that brings its own debug_data or __len__ in `methods` leaves `debug` empty or
// `weight` at 0, so the shared one is not added as well. build() comes last, once all members are
// in.
py::object element_command(ModuleInit& init, const Globals& g, const ElementCommand& c) {
    ClassBuilder b = command(init, g, c.name);
    add_constructor(b, c.name, c.params, c.extras);
    add_call(b, g, c.call);
    if (c.own_wait) add_stored_wait(b);
    if (c.keeps_data) add_kept_data(b);
    for (const auto& [name, fn] : c.methods) add_method(b, g, name, fn);
    if (!c.debug.empty()) add_debug(b, c.debug);
    if (c.weight > 0) add_selector_weight(b, g, c.weighed, c.weight);
    if (c.repr) add_shown(b, c.repr);
    return b.build();
}

py::str joined_forms(py::handle items, const char* sep) {
    py::list forms;
    for (py::handle item : items) forms.append(printable(item));
    return py::str(sep).attr("join")(forms);
}

Shown args_shown(const char* name, std::vector<const char*> attrs) {
    // Only the pointers to the texts are copied, so they must outlive the class, as string
    // literals do.
    return [name, attrs](py::handle self) { return args_form(self, name, attrs); };
}

Shown selectors_shown(const char* name, bool bare_when_none) {
    return [name, bare_when_none](py::handle self) {
        return selectors_form(self, name, bare_when_none);
    };
}

py::object each_selector(const Globals& g, py::handle selectors, EachSelector each,
                         py::handle self, py::handle browser) {
    // `each` is a plain function without captures, so the command and the browser travel in this
    // tuple. Functions such as data_each unpack it by position, so the order must stay self, then
    // browser.
    py::object call = tessaly::bind_held(py::cpp_function(each, py::arg("held"), py::arg("selector")),
                                         py::make_tuple(self, browser));
    return g["map_selector"](selectors, call);
}

}  // namespace dsl
