// Windows and tabs of the session: WINDOW switches, CLOSE closes, MAXIMIZE
// and MINIMIZE change the current window, GEOMETRY places it.
#include "dsl.hpp"

namespace dsl {

namespace {

py::object window_call(const Globals& g, py::object self, py::object browser) {
    browser.attr("window")(resolve_attr(g, self, "_index", browser));
    return py::none();
}

// Refusing to close (the only window, an index or handle the session does
// not have) is a warning of the action, not its failure.
py::object close_call(const Globals& g, py::object self, py::object browser) {
    py::object index = resolve_attr(g, self, "_index", browser);
    try {
        browser.attr("close_window")(index);
    } catch (py::error_already_set& e) {
        if (!e.matches(g["ActionError"])) throw;
        self.attr("_warning") = py::bool_(true);
    }
    return py::none();
}

py::object close_warning(const Globals&, py::object self) {
    py::list out;
    if (truth(self.attr("_warning")))
        out.append(pair("Нельзя закрыть последнее окно или вкладку", self.attr("_index")));
    return out;
}

constexpr char MAXIMIZE[] = "maximize";
constexpr char MINIMIZE[] = "minimize";

// All four values are resolved before any is kept, so a failure leaves the
// values as the script wrote them. They go to the session by position:
// x, y, width, height.
py::object geometry_call(const Globals& g, py::object self, py::object browser) {
    py::list resolved;
    for (py::handle value : self.attr("_rect")) resolved.append(resolve(g, value, browser));
    py::tuple rect(resolved);
    self.attr("_rect") = rect;
    browser.attr("set_rect")(rect[0], rect[1], rect[2], rect[3]);
    return py::none();
}

py::object geometry_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Геометрия окна", printable(self.attr("_rect"))));
    return out;
}

py::object geometry_repr(const Globals&, py::object self) {
    py::list shown;
    for (py::handle value : self.attr("_rect")) shown.append(printable(value));
    return tessaly::format("GEOMETRY(%s, %s, %s, %s)", py::tuple(shown));
}

// MAXIMIZE and MINIMIZE keep the constructor of lazy values (one optional
// value, never read).
py::object make_resizer(ModuleInit& init, const Globals& g, const char* name, Call call) {
    ClassBuilder b = command(init, g, name);
    add_call(b, g, call);
    add_constant_repr(b, name);
    return b.build();
}

void keep_rect(py::handle self, const Bound& values) {
    self.attr("_rect") = py::make_tuple(values[0], values[1], values[2], values[3]);
}

}  // namespace

py::object make_window(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "WINDOW");
    add_constructor(b, "WINDOW", {optional("index", py::int_(-2))});
    add_debug(b, {{"index", "_index"}});
    add_call(b, g, &window_call);
    add_constant_repr(b, "WINDOW");
    return b.build();
}

py::object make_close(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "CLOSE");
    add_constructor(b, "CLOSE", {optional("index", py::int_(-1))},
                    [](py::handle self, const Bound&) { self.attr("_warning") = py::bool_(false); });
    add_debug(b, {{"index", "_index"}});
    add_method(b, g, "warning_data", &close_warning);
    add_call(b, g, &close_call);
    add_constant_repr(b, "CLOSE");
    return b.build();
}

py::object make_maximize(ModuleInit& init, const Globals& g) {
    return make_resizer(init, g, "MAXIMIZE", &ask_browser<MAXIMIZE>);
}

py::object make_minimize(ModuleInit& init, const Globals& g) {
    return make_resizer(init, g, "MINIMIZE", &ask_browser<MINIMIZE>);
}

py::object make_geometry(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "GEOMETRY");
    add_constructor(b, "GEOMETRY",
                    {optional("x", py::none(), ""), optional("y", py::none(), ""),
                     optional("width", py::none(), ""), optional("height", py::none(), "")},
                    &keep_rect);
    add_method(b, g, "debug_data", &geometry_debug);
    add_call(b, g, &geometry_call);
    add_method(b, g, "__repr__", &geometry_repr);
    return b.build();
}

}  // namespace dsl
