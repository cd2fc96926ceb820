// STOP_TEST, SKIP_TEST and SKIP_STEP: end the test, mark it skipped or leave
// the rest of the step, always or when a predicate holds at run time. What a
// true or false result does is the run engine's business.
#include <string>

#include "language_helpers.hpp"

namespace grammel {

namespace {

// The resolved predicate and message replace the originals on the object, so later reads see this
// run's values, and a second call resolves what the first one left.
void stop_call(py::object self, py::object browser) {
    self.attr("_predicat") = resolve(self.attr("_predicat"), browser);
    self.attr("_message") = resolve(self.attr("_message"), browser);
    py::object predicat = self.attr("_predicat");
    // No predicate means unconditional: SKIP_STEP() starts with _data False and turns True here. A
    // given predicate goes through resolve once more, and that result becomes the outcome.
    if (predicat.is_none()) self.attr("_data") = py::bool_(true);
    else self.attr("_data") = resolve(predicat, browser);
}

// Before a call the held value is a one-item list, truthy even for the default empty text, so
// _data then decides. An empty list stands for no message.
py::object stop_message(py::object self) {
    py::object held = self.attr("_message");
    if (tessaly::truth(held) && present(self.attr("_data"))) return held;
    return py::list();
}

void init_stop(bool initial, py::object self, py::object predicat, py::object message) {
    self.attr("_predicat") = predicat;
    py::list held;
    held.append(message);
    self.attr("_message") = held;
    self.attr("_data") = py::bool_(initial);
}

py::str stop_repr(const std::string& word, py::object self) {
    py::object predicat = self.attr("_predicat");
    if (!present(predicat)) return py::str(word);
    return call_form(word.c_str(), self, {"_predicat"});
}

// The initial value and the name are captured by value, because the bound functions outlive this
// call.
void bind_stop(tessaly::ModuleInit& init, py::handle web, const char* name, bool initial) {
    ClassBuilder b(init.module, name);
    b.base(web);
    b.init(
        [initial](py::object self, py::object p, py::object m) { init_stop(initial, self, p, m); },
        py::arg("self"), py::arg("predicat") = py::none(), py::arg("message") = py::str(""));
    b.method("__call__", &stop_call, py::arg("self"), py::arg("browser"));
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
    b.method("message", &stop_message, py::arg("self"));
    add_debug_data(b, {{"Выражение", "_predicat"}, {"Сообщение", "_message"}});
    // The length is 0 whatever the object holds. Where no base class supplies __bool__, Python
    // therefore treats the object as false.
    b.method("__len__", [](py::object self) { return 0; }, py::arg("self"));
    std::string word = name;
    b.method("__repr__", [word](py::object self) { return stop_repr(word, self); },
             py::arg("self"));
    init.bind(name, b.build());
}

}  // namespace

// WebDSL must already be bound in the entered module, or the lookup raises. Only STOP_TEST reads
// True from get_data before it is called.
void bind_stops(tessaly::ModuleInit& init) {
    py::object web = module_attr("WebDSL");
    bind_stop(init, web, "STOP_TEST", true);
    bind_stop(init, web, "SKIP_TEST", false);
    bind_stop(init, web, "SKIP_STEP", false);
}

}  // namespace grammel
