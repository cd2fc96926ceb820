// WARNING, PAUSE and PRINT: statements that never fail on their own. WARNING
// attaches warning texts to its action, PRINT message texts, PAUSE waits.
#include <cmath>

#include "language_helpers.hpp"

namespace grammel {

namespace {

py::str warning_repr(py::handle self) {
    py::object held = self.attr("_message");
    if (!present(held)) return py::str("WARNING");
    // Before the first run the held values are a tuple, whose items fill the
    // one placeholder; several of them would not fit it, so they are shown
    // side by side instead of making the printable form raise.
    if (PyTuple_Check(held.ptr()) && PyTuple_GET_SIZE(held.ptr()) > 1) {
        py::list texts;
        for (auto item : held) texts.append(str_of(item));
        return concat({py::str("WARNING("), py::str(", ").attr("join")(texts), py::str(")")});
    }
    return tessaly::str_of(tessaly::percent(py::str("WARNING(%s)"), held));
}

void warning_call(py::object self, py::object browser) {
    self.attr("_message") = resolve(self.attr("_message"), browser);
}

auto warning_data(py::object self) {
    py::list pairs;
    for (auto item : self.attr("_message")) pairs.append(py::make_tuple(item, py::str("")));
    return pairs;
}

void bind_warning(tessaly::ModuleInit& init, py::handle web) {
    ClassBuilder b(init.module, "WARNING");
    b.base(web);
    b.init([](py::object self, py::args arg) { self.attr("_message") = arg; }, py::arg("self"));
    b.method("__call__", &warning_call, py::arg("self"), py::arg("browser"));
    b.method("warning_data", &warning_data, py::arg("self"));
    add_debug_data(b, {{"Сообщение", "_message"}});
    b.method("__len__", [](py::object self) { return 0; }, py::arg("self"));
    b.method("__repr__", [](py::object self) { return warning_repr(self); }, py::arg("self"));
    b.alias("__str__", "__repr__");
    init.bind("WARNING", b.build());
}

// 1 plus the delay rounded to a whole number. A delay that is no number (a
// text, a lazy value not yet read) or not finite counts as one action; a
// negative one weighs nothing.
Py_ssize_t pause_weight(py::handle timer) {
    bool number = PyLong_Check(timer.ptr()) || PyFloat_Check(timer.ptr());
    if (!number) return 1;
    if (PyFloat_Check(timer.ptr()) && !std::isfinite(PyFloat_AS_DOUBLE(timer.ptr()))) return 1;
    py::object rounded = tessaly::builtin("round")(timer);
    return clamp_weight(py::int_(1) + rounded);
}

void pause_call(py::object self, py::object browser) {
    self.attr("_time") = resolve(self.attr("_time"), browser);
    // Releases the GIL, refuses a negative or non-number delay with the
    // interpreter's own error, and ends early when the worker is stopped.
    tessaly::sleep_unless_stopped(self.attr("_time"));
}

py::str pause_repr(py::object self) {
    py::object timer = self.attr("_time");
    py::object one = py::int_(1);
    py::object same = tessaly::rich_compare(timer, one, Py_EQ);
    if (present(same)) return py::str("PAUSE");
    return concat({py::str("PAUSE("), printable(timer), py::str(")")});
}

void bind_pause(tessaly::ModuleInit& init, py::handle web) {
    ClassBuilder b(init.module, "PAUSE");
    b.base(web);
    b.init([](py::object self, py::object timer) { self.attr("_time") = timer; }, py::arg("self"),
           py::arg("timer") = 1.0);
    b.method("__call__", &pause_call, py::arg("self"), py::arg("browser"));
    add_debug_data(b, {{"Время задержки", "_time"}});
    b.method("__len__", [](py::object self) { return pause_weight(self.attr("_time")); },
             py::arg("self"));
    b.method("__repr__", &pause_repr, py::arg("self"));
    init.bind("PAUSE", b.build());
}

void init_print(py::object self, py::args arg) {
    self.attr("_data") = arg;
    self.attr("_mess") = py::list();
}

void print_call(py::object self, py::object browser) {
    py::list texts;
    for (auto item : resolve(self.attr("_data"), browser)) texts.append(str_of(item));
    self.attr("_mess") = texts;
}

auto print_repr(py::object self) {
    py::list shown;
    for (auto item : self.attr("_data")) shown.append(printable(item));
    return concat({py::str("PRINT("), py::str(", ").attr("join")(shown), py::str(")")});
}

void bind_print(tessaly::ModuleInit& init, py::handle web) {
    ClassBuilder b(init.module, "PRINT");
    b.base(web);
    b.init(&init_print, py::arg("self"));
    b.method("__call__", &print_call, py::arg("self"), py::arg("browser"));
    b.method("message", [](py::object self) { return self.attr("_mess"); }, py::arg("self"));
    add_debug_data(b, {{"Сообщение", "_mess"}});
    b.method("__len__", [](py::object self) { return 0; }, py::arg("self"));
    b.method("__repr__", &print_repr, py::arg("self"));
    b.alias("__str__", "__repr__");
    init.bind("PRINT", b.build());
}

}  // namespace

void bind_messages(tessaly::ModuleInit& init) {
    py::object web = module_attr("WebDSL");
    bind_warning(init, web);
    bind_pause(init, web);
    bind_print(init, web);
}

}  // namespace grammel
