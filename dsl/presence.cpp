// Presence checks: COUNT (how many elements a selector locates), ONE (the
// property of the single element a selector names) and NOT (an element gone
// from the page, or an attribute gone from an element).
#include "elements.hpp"

namespace dsl {

namespace {

// Nothing found, or a property that could not be read (an attribute the
// element lacks included).
bool nothing_read(py::handle values) {
    py::list only_none;
    only_none.append(py::none());
    return !truth(values) || tessaly::compare(values, only_none, Py_EQ);
}

// The results before the first call.
void no_count_yet(py::handle self, const Bound&) { self.attr("_data") = py::int_(0); }
void nothing_read_yet(py::handle self, const Bound&) { self.attr("_data") = py::str(""); }

// ---- COUNT ----

// The SelectorError of a selector the browser cannot parse: raised over
// the driver's refusal of it.
bool invalid_selector(const Globals& g, py::error_already_set& e) {
    py::object cause = e.value().attr("__context__");
    return !cause.is_none() && py::isinstance(cause, g["InvalidSelectorException"]);
}

// A selector the session refuses counts no element (a path whose parents
// are not there among them); every other failure, the time-out of a search
// that finds nothing and a selector the browser cannot parse included,
// passes. A shadow pointer counts every match of its path, a frame pointer
// every match of its last part inside its frames; disabled elements count.
py::object count_call(const Globals& g, py::object self, py::object browser) {
    py::object selector = every_match_selector(g, self, "_selector", browser);
    py::object displayed = resolve_attr(g, self, "_displayed", browser);
    try {
        self.attr("_data") =
            browser.attr("count_elements")(selector, py::arg("displayed") = displayed,
                                           py::arg("wait_timeout") = self.attr("_wait_timeout"));
    } catch (py::error_already_set& e) {
        if (!e.matches(g["SelectorError"]) || invalid_selector(g, e)) throw;
        self.attr("_data") = py::int_(0);
    }
    return py::none();
}

// ---- ONE ----

// A shadow pointer's path is searched as the read asks (shown or not), as
// any other selector is.
py::object one_call(const Globals& g, py::object self, py::object browser) {
    resolve_attr(g, self, "_strip", browser);
    py::object written = self.attr("_selector");
    py::object selector = path_pointer(g, written)
                              ? shadow_path_class(g)(resolve(g, py::list(written), browser))
                              : resolve_selector(g, self, "_selector", browser);
    resolve_attrs(g, self, {"_displayed", "_properties"}, browser);
    py::object values =
        browser.attr("element_properti")(selector, self.attr("_properties"),
                                         py::arg("displayed") = self.attr("_displayed"),
                                         py::arg("wait_timeout") = self.attr("_wait_timeout"));
    self.attr("_data") = values;
    if (nothing_read(values))
        raise_failed(g, py::str("Не найден элемент или его свойство не доступно!"));
    if (py::len(values) != 1) raise_failed(g, py::str("Найдено более одного элемента!"));
    py::object value = values[py::int_(0)];
    if (truth(self.attr("_strip")) && PyUnicode_Check(value.ptr())) value = value.attr("strip")();
    self.attr("_data") = value;
    return py::none();
}

// "<name>(<selector>)", with ", <repr of self.<attr>>" when that is set.
py::object selector_and_form(py::handle self, const char* name, const char* attr) {
    py::object inner = printable(self.attr("_selector"));
    py::object second = self.attr(attr);
    if (truth(second)) inner = inner + py::str(", ") + printable(second);
    return call_form(name, inner);
}

py::object one_repr(py::handle self) { return selector_and_form(self, "ONE", "_properties"); }

// ---- NOT ----

// Re-reads the attribute until it is gone or the deadline passes. The first
// read is always made, so a deadline already past (a negative wait) judges
// what the page holds now, never a value left from an earlier call.
void wait_attribute_gone(const Globals& g, py::object self, py::object browser) {
    py::object wait = self.attr("_wait_timeout");
    tessaly::Poll poll(g["time"].attr("monotonic"), truth(wait) ? wait : config(g, "WAIT_TIMEOUT"));
    // The attribute is named bare, or as ONE names it: "attr::checked" is
    // the attribute checked, not one named "attr::checked".
    py::object name = self.attr("_attr");
    bool prefixed =
        PyUnicode_Check(name.ptr()) && tessaly::truth(name.attr("startswith")("attr::"));
    py::object wanted = prefixed ? name : py::str("attr::") + name;
    do {
        self.attr("_data") = browser.attr("element_properti")(self.attr("_selector"), wanted, false,
                                                              py::arg("wait_timeout") = wait);
        if (nothing_read(self.attr("_data"))) return;
        if (!poll.pause(config(g, "WAIT_FREQUENCY"))) break;
    } while (!poll.expired());
    raise_failed(g, py::str("Атрибут элемента не удалён!"));
}

// A shadow pointer is called only for the attribute form: its call waits
// for the element that the absence check waits to see gone, so that check
// takes an unbound pointer of the path's resolved items.
py::object not_call(const Globals& g, py::object self, py::object browser) {
    py::object written = self.attr("_selector");
    refuse_pointer_steps(g, written);
    bool pointer = path_pointer(g, written);
    py::object selector = pointer ? written : resolve_selector(g, self, "_selector", browser);
    py::object attr = resolve_attr(g, self, "_attr", browser);
    if (truth(attr)) {
        if (pointer) resolve_selector(g, self, "_selector", browser);
        wait_attribute_gone(g, self, browser);
        return py::none();
    }
    if (pointer) selector = g["SP"](*resolve(g, py::list(written), browser));
    py::list selectors;
    selectors.append(selector);
    self.attr("_data") = browser.attr("is_not_element")(selectors, self.attr("_wait_timeout"));
    if (truth(self.attr("_data"))) raise_failed(g, py::str("Элементы найдены!"));
    return py::none();
}

py::object not_repr(py::handle self) { return selector_and_form(self, "NOT", "_attr"); }

}  // namespace

py::object make_count(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "COUNT",
         .params = {required("selector"), optional("displayed", py::bool_(true)),
                    wait("_wait_timeout")},
         .call = &count_call,
         .keeps_data = true,
         .debug = {{"Селектор", "_selector"}, {"Видимость", "_displayed"}},
         .weight = 1,
         .repr = args_shown("COUNT", {"_selector"}),
         .extras = &no_count_yet});
}

py::object make_one(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "ONE",
         .params = {required("selector"), optional("properties", py::str("")),
                    optional("displayed", py::bool_(false)), optional("strip", py::bool_(true)),
                    wait("_wait_timeout")},
         .call = &one_call,
         .keeps_data = true,
         .debug = {{"Селектор", "_selector"},
                   {"Свойство", "_properties"},
                   {"Визуальный элемент", "_displayed"},
                   {"strip", "_strip"}},
         .weight = 1,
         .repr = &one_repr,
         .extras = &nothing_read_yet});
}

py::object make_not(ModuleInit& init, const Globals& g) {
    return element_command(
        init, g,
        {.name = "NOT",
         .params = {required("selector"), optional("attr", py::str("")), wait("_wait_timeout")},
         .call = &not_call,
         .keeps_data = true,
         .debug = {{"Селектор", "_selector"}, {"Атрибуты", "_attr"}},
         .weight = 1,
         .repr = &not_repr,
         .extras = &nothing_read_yet});
}

}  // namespace dsl
