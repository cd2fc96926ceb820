// What every element command shares: the stored wait, the weight of its
// selectors, printable forms and the walk over several selectors.
#include "elements.hpp"

namespace dsl {

py::object element_command(ModuleInit& init, const Globals& g, const char* name,
                           std::vector<Param> params, Behaviour behaviour, Extras extras) {
    ClassBuilder b = command(init, g, name);
    add_constructor(b, name, std::move(params), std::move(extras));
    behaviour(b, g);
    return b.build();
}

namespace {

py::object stored_wait(const Globals&, py::object self) { return self.attr("_wait_timeout"); }

py::object kept_data(const Globals&, py::object self) { return self.attr("_data"); }

}  // namespace

void add_stored_wait(ClassBuilder& b, const Globals& g) {
    add_method(b, g, "timeout", &stored_wait);
}

void add_kept_data(ClassBuilder& b, const Globals& g) { add_method(b, g, "get_data", &kept_data); }

py::object selector_weight(const Globals& g, py::handle self, const char* attr, int w) {
    return g["weigh_selector"](self.attr(attr), w, self.attr("timeout")());
}

void add_selector_weight(ClassBuilder& b, const Globals& g, const char* attr, int w) {
    std::string name(attr);
    b.method(
        "__len__",
        [g, name, w](py::object self) { return selector_weight(g, self, name.c_str(), w); },
        py::arg("self"));
}

py::str joined_forms(py::handle items, const char* sep) {
    py::list forms;
    for (py::handle item : items) forms.append(printable(item));
    return py::str(sep).attr("join")(forms);
}

py::str call_form(const char* name, py::handle inner) {
    py::object text = py::str(std::string(name) + "(") + py::str(inner) + py::str(")");
    return py::str(text);
}

py::object each_selector(const Globals& g, py::handle selectors,
                         std::function<py::object(py::object)> each) {
    py::cpp_function call(std::move(each), py::arg("selector"));
    return g["map_selector"](selectors, call);
}

}  // namespace dsl
