// Value input: DATA types into fields or chooses options, DATA_ATTR sets an
// attribute, KEY presses keys, CLEAR empties fields.
#include "elements.hpp"

namespace dsl {

namespace {

// ---- DATA ----

py::object data_each(py::tuple held, py::object x) {
    py::object self = held[0], browser = held[1];
    // The arguments go by position, so their order is part of the contract with the session. They
    // are read from the command anew for each selector, after data_call has resolved them.
    return browser.attr("set_data")(x, self.attr("_data"), self.attr("_multi_selector"),
                                    self.attr("_clear"), self.attr("_wait_timeout"),
                                    self.attr("_delay"), self.attr("_key"));
}

py::object data_call(const Globals& g, py::object self, py::object browser) {
    // All values are resolved before the first set_data, so a failure here comes before any field
    // is filled. Only `_selector` is resolved as a selector; `_multi_selector` does not begin with
    // that name and is treated as a plain value. The results replace the attributes, so a later
    // repr or debug_data shows the resolved values.
    resolve_attrs(g, self, {"_key", "_data", "_clear", "_delay", "_selector", "_multi_selector"},
                  browser);
    each_selector(g, self.attr("_selector"), &data_each, self, browser);
    return py::none();
}

// A key pressed afterwards makes the command heavier.
py::object data_weight(const Globals& g, py::object self) {
    // `_key` is tested as it stands now: before the first call that is the value given to the
    // constructor, afterwards the resolved one.
    return selector_weight(g, self, "_selector", truth(self.attr("_key")) ? 7 : 6);
}

py::object data_repr(py::handle self) {
    py::object inner =
        printable(self.attr("_selector")) + py::str(", ") + printable(self.attr("_data"));
    py::object delay = self.attr("_delay"), key = self.attr("_key");
    // Delay and key appear only when they count as true: a delay of 0.5 adds ", delay=0.5", while
    // the default 0.0 adds nothing.
    if (truth(delay)) inner = inner + py::str(", delay=") + py::str(delay);
    if (truth(key)) inner = inner + py::str(", key=") + printable(key);
    return call_form("DATA", inner);
}

// ---- DATA_ATTR ----

py::object data_attr_call(const Globals& g, py::object self, py::object browser) {
    resolve_attrs(g, self, {"_attr", "_value", "_selector"}, browser);
    // The selector goes to the session whole, in one call; there is no walk over single selectors
    // as in DATA and CLEAR.
    browser.attr("set_attribute")(self.attr("_selector"), self.attr("_attr"), self.attr("_value"),
                                  self.attr("_wait_timeout"));
    return py::none();
}

// ---- KEY ----

py::object key_call(const Globals& g, py::object self, py::object browser) {
    resolve_attrs(g, self, {"_key", "_selector", "_multi_selector"}, browser);
    browser.attr("set_key")(self.attr("_selector"), self.attr("_key"), self.attr("_multi_selector"),
                            self.attr("_wait_timeout"));
    return py::none();
}

// ---- CLEAR ----

py::object clear_each(py::tuple held, py::object x) {
    py::object self = held[0], browser = held[1];
    return browser.attr("clear")(x, self.attr("_multi_selector"), self.attr("_wait_timeout"));
}

py::object clear_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_selector(g, self, "_selector", browser);
    // clear_each reads `_multi_selector` from the command, not from an argument, so it has to be
    // resolved before the walk begins.
    resolve_attr(g, self, "_multi_selector", browser);
    each_selector(g, selectors, &clear_each, self, browser);
    return py::none();
}

}  // namespace

// The order of `params` is the order of positional arguments, so moving one changes what existing
// scripts mean. The `press` argument is kept in `_key`, the name that the call, the weight and the
// repr read. `weight` stays 0 because data_weight supplies __len__, its value depending on the
// key.
py::object make_data(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "DATA",
         .params = {required("selector"), required("data"),
                    optional("multi_selector", py::bool_(false)),
                    optional("clear", py::bool_(true)), wait("_wait_timeout"),
                    optional("delay", py::float_(0.0)), optional("press", py::str(""), "_key")},
         .call = &data_call,
         .methods = {{"__len__", &data_weight}},
         .debug = {{"Селектор", "_selector"},
                   {"Данные", "_data"},
                   {"Очищать данные", "_clear"},
                   {"Мультиселектор", "_multi_selector"},
                   {"Задержка", "_delay"}},
         .repr = &data_repr});
}

// No debug labels are given, so element_command adds no debug_data here and the class keeps what
// it inherits.
py::object make_data_attr(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "DATA_ATTR",
         .params = {required("selector"), required("attr"), required("value"),
                    wait("_wait_timeout")},
         .call = &data_attr_call,
         .weight = 1,
         .repr = args_shown("DATA_ATTR", {"_selector", "_attr", "_value"})});
}

// The repr shows the selector and the key only; `_multi_selector` is visible through debug_data.
py::object make_key(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "KEY",
         .params = {required("selector"), required("key"),
                    optional("multi_selector", py::bool_(false)), wait("_wait_timeout")},
         .call = &key_call,
         .debug = {{"Селектор", "_selector"},
                   {"Клавиша", "_key"},
                   {"Мультиселектор", "_multi_selector"}},
         .weight = 1,
         .repr = args_shown("KEY", {"_selector", "_key"})});
}

// The selectors take all positional arguments, so `multi_selector` and `timeout` can only be given
// by keyword: CLEAR(a, b, True) would treat True as a third selector. Without selectors the repr
// is "CLEAR()", not the bare name.
py::object make_clear(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "CLEAR",
         .params = {variadic("selector"), optional("multi_selector", py::bool_(false)),
                    wait("_wait_timeout")},
         .call = &clear_call,
         .debug = {{"Селекторы", "_selector"}, {"Мультиселектор", "_multi_selector"}},
         .weight = 5,
         .repr = selectors_shown("CLEAR", false)});
}

}  // namespace dsl
