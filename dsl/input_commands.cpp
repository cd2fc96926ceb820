// Value input: DATA types into fields or chooses options, DATA_ATTR sets an
// attribute, KEY presses keys, CLEAR empties fields.
#include "elements.hpp"

namespace dsl {

namespace {

// The rows keep the order of `items`, and each value is read from the command at the time of the
// call, so after a run the table shows resolved values.
py::list pairs_of(py::handle self,
                  std::initializer_list<std::pair<const char*, const char*>> items) {
    py::list out;
    for (const auto& [label, attr] : items) out.append(pair(label, self.attr(attr)));
    return out;
}

// ---- DATA ----

py::object data_call(const Globals& g, py::object self, py::object browser) {
    // Every attribute is resolved and written back before the walk starts, so a failure in any of
    // them comes before the first set_data. The attributes are resolved in the order listed, the
    // key first and the selectors last.
    for (const char* attr : {"_key", "_data", "_clear", "_delay", "_selector", "_multi_selector"})
        resolve_attr(g, self, attr, browser);
    each_selector(g, self.attr("_selector"), [self, browser](py::object x) {
        // The attributes are read when the lambda runs, once per selector, so it sees the values
        // the loop above stored. They are passed by position, and their order must match what
        // set_data expects.
        return browser.attr("set_data")(x, self.attr("_data"), self.attr("_multi_selector"),
                                        self.attr("_clear"), self.attr("_wait_timeout"),
                                        self.attr("_delay"), self.attr("_key"));
    });
    return py::none();
}

// A key pressed afterwards makes the command heavier.
py::object data_weight(const Globals& g, py::object self) {
    // The result depends on the current `_key`: one that counts as true passes 7 as the weight,
    // otherwise 6 is passed.
    return selector_weight(g, self, "_selector", truth(self.attr("_key")) ? 7 : 6);
}

// The key has no row here, although it affects the weight; data_repr is where it shows.
py::object data_debug(const Globals&, py::object self) {
    return pairs_of(self, {{"Селектор", "_selector"},
                           {"Данные", "_data"},
                           {"Очищать данные", "_clear"},
                           {"Мультиселектор", "_multi_selector"},
                           {"Задержка", "_delay"}});
}

py::object data_repr(const Globals&, py::object self) {
    py::object inner =
        printable(self.attr("_selector")) + py::str(", ") + printable(self.attr("_data"));
    py::object delay = self.attr("_delay"), key = self.attr("_key");
    // Zero delay and a key that counts as false are left out, so a command with defaults shows
    // only selector and data. With a delay of 1.5 the text gains ", delay=1.5". The delay goes
    // through str, the key through printable.
    if (truth(delay)) inner = inner + py::str(", delay=") + py::str(delay);
    if (truth(key)) inner = inner + py::str(", key=") + printable(key);
    return call_form("DATA", inner);
}

// ---- DATA_ATTR ----

py::object data_attr_call(const Globals& g, py::object self, py::object browser) {
    // The three attributes are replaced by their resolved values before the session is asked,
    // since the call below reads them back from the command.
    for (const char* attr : {"_attr", "_value", "_selector"}) resolve_attr(g, self, attr, browser);
    browser.attr("set_attribute")(self.attr("_selector"), self.attr("_attr"), self.attr("_value"),
                                  self.attr("_wait_timeout"));
    return py::none();
}

// The parts follow the order of the session call: selector, attribute name, value. The wait is not
// shown.
py::object data_attr_repr(const Globals&, py::object self) {
    py::object inner = printable(self.attr("_selector")) + py::str(", ") +
                       printable(self.attr("_attr")) + py::str(", ") +
                       printable(self.attr("_value"));
    return call_form("DATA_ATTR", inner);
}

// ---- KEY ----

py::object key_call(const Globals& g, py::object self, py::object browser) {
    for (const char* attr : {"_key", "_selector", "_multi_selector"})
        resolve_attr(g, self, attr, browser);
    // One call takes the selector whole, and `_multi_selector` goes along with it; nothing is
    // walked here, unlike in DATA and CLEAR.
    browser.attr("set_key")(self.attr("_selector"), self.attr("_key"), self.attr("_multi_selector"),
                            self.attr("_wait_timeout"));
    return py::none();
}

py::object key_debug(const Globals&, py::object self) {
    return pairs_of(
        self,
        {{"Селектор", "_selector"}, {"Клавиша", "_key"}, {"Мультиселектор", "_multi_selector"}});
}

// Shows only the selector and the key; the multi-selector setting is left to key_debug.
py::object key_repr(const Globals&, py::object self) {
    py::object inner =
        printable(self.attr("_selector")) + py::str(", ") + printable(self.attr("_key"));
    return call_form("KEY", inner);
}

// ---- CLEAR ----

py::object clear_call(const Globals& g, py::object self, py::object browser) {
    py::object selectors = resolve_attr(g, self, "_selector", browser);
    // The result is not used directly: the lambda below reads `_multi_selector` from the command,
    // so it must be resolved before the walk.
    resolve_attr(g, self, "_multi_selector", browser);
    each_selector(g, selectors, [self, browser](py::object x) {
        return browser.attr("clear")(x, self.attr("_multi_selector"), self.attr("_wait_timeout"));
    });
    return py::none();
}

py::object clear_debug(const Globals&, py::object self) {
    return pairs_of(self, {{"Селекторы", "_selector"}, {"Мультиселектор", "_multi_selector"}});
}

py::object clear_repr(const Globals&, py::object self) {
    // Selectors are joined by a comma without a space, so two of them give "CLEAR(a,b)"; with none
    // the brackets stay and the text is "CLEAR()".
    return call_form("CLEAR", joined_forms(self.attr("_selector"), ","));
}

}  // namespace

// Adds members to a builder the caller owns and does not build the class. __len__ is bound to
// data_weight because the weight changes with the key; the other commands here use a fixed one.
void data_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &data_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &data_debug);
    add_method(b, g, "__len__", &data_weight);
    add_method(b, g, "__repr__", &data_repr);
}

// No debug_data is bound for this command, so it keeps whatever its base class gives.
void data_attr_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &data_attr_call);
    add_stored_wait(b, g);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &data_attr_repr);
}

void key_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &key_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &key_debug);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &key_repr);
}

// The weight passed is 5, against 1 for KEY and DATA_ATTR and 6 or 7 for DATA.
void clear_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &clear_call);
    add_stored_wait(b, g);
    add_method(b, g, "debug_data", &clear_debug);
    add_selector_weight(b, g, "_selector", 5);
    add_method(b, g, "__repr__", &clear_repr);
}

}  // namespace dsl
