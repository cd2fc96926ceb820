// COUNT (how many elements a selector locates) and ONE (the property of the
// single element a selector names).
#include "elements.hpp"

namespace dsl {

namespace {

// Nothing found, or a property that could not be read.
bool nothing_read(py::handle values) {
    // The truth test catches an empty result, the comparison a list holding just None. A longer
    // list such as [None, "a"] passes as read, and one_call then refuses it for its length.
    py::list only_none;
    only_none.append(py::none());
    return !truth(values) || py::reinterpret_borrow<py::object>(values).equal(only_none);
}

// ---- COUNT ----

// A selector the session refuses counts no element; every other failure,
// the time-out of a search that finds nothing included, passes.
py::object count_call(const Globals& g, py::object self, py::object browser) {
    // Both attributes are resolved outside the try, so a SelectorError raised while resolving them
    // is not turned into a count of 0.
    py::object selector = resolve_attr(g, self, "_selector", browser);
    py::object displayed = resolve_attr(g, self, "_displayed", browser);
    try {
        py::object found =
            browser.attr("get_elements")(selector, py::arg("displayed") = displayed,
                                         py::arg("wait_timeout") = self.attr("_wait_timeout"));
        // Just the number is kept; the elements found are dropped when the call ends.
        self.attr("_data") = py::int_(py::len(found));
    } catch (py::error_already_set& e) {
        // The bare throw passes the Python exception on unchanged, and _data keeps whatever it
        // held before the call.
        if (!e.matches(g["SelectorError"])) throw;
        self.attr("_data") = py::int_(0);
    }
    return py::none();
}

py::object count_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    out.append(pair("Видимость", self.attr("_displayed")));
    return out;
}

py::object count_repr(const Globals&, py::object self) {
    return call_form("COUNT", printable(self.attr("_selector")));
}

// ---- ONE ----

py::object one_call(const Globals& g, py::object self, py::object browser) {
    // The returned values are dropped and the attributes are read back from self below, so this
    // relies on resolve_attr storing each resolved value in its attribute.
    for (const char* attr : {"_strip", "_selector", "_displayed", "_properties"})
        resolve_attr(g, self, attr, browser);
    py::object values =
        browser.attr("element_properti")(self.attr("_selector"), self.attr("_properties"),
                                         py::arg("displayed") = self.attr("_displayed"),
                                         py::arg("wait_timeout") = self.attr("_wait_timeout"));
    // The raw result is stored before the checks, so when one of them fails _data still holds what
    // was read, for example both values of ["a", "b"].
    self.attr("_data") = values;
    if (nothing_read(values))
        raise_failed(g, py::str("Не найден элемент или его свойство не доступно!"));
    // An empty result has already failed above, so a length other than 1 means two or more. The
    // order of the two checks keeps each message true.
    if (py::len(values) != 1) raise_failed(g, py::str("Найдено более одного элемента!"));
    py::object value = values[py::int_(0)];
    // Stripping applies to text alone: " 12 " becomes "12", while a value of another type is kept
    // as it came, even with _strip set.
    if (truth(self.attr("_strip")) && PyUnicode_Check(value.ptr())) value = value.attr("strip")();
    // On success the single value replaces the list stored earlier, so readers of _data get the
    // value itself and not a list of one.
    self.attr("_data") = value;
    return py::none();
}

py::object one_debug(const Globals&, py::object self) {
    py::list out;
    out.append(pair("Селектор", self.attr("_selector")));
    out.append(pair("Свойство", self.attr("_properties")));
    out.append(pair("Визуальный элемент", self.attr("_displayed")));
    out.append(pair("strip", self.attr("_strip")));
    return out;
}

py::object one_repr(const Globals&, py::object self) {
    py::object properties = self.attr("_properties");
    // Without properties the second argument is left out, so no empty value shows after the
    // selector.
    if (!truth(properties)) return call_form("ONE", printable(self.attr("_selector")));
    py::object inner = printable(self.attr("_selector")) + py::str(", ") + printable(properties);
    return call_form("ONE", inner);
}

}  // namespace

// Adds the methods to a builder the caller owns and has yet to build. The wait and kept-data
// helpers serve the _wait_timeout and _data that count_call uses.
void count_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &count_call);
    add_stored_wait(b, g);
    add_kept_data(b, g);
    add_method(b, g, "debug_data", &count_debug);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &count_repr);
}

// Same set of methods as COUNT, with ONE's own call, debug rows and repr; the weight is again
// taken from _selector with 1.
void one_behaviour(ClassBuilder& b, const Globals& g) {
    add_call(b, g, &one_call);
    add_stored_wait(b, g);
    add_kept_data(b, g);
    add_method(b, g, "debug_data", &one_debug);
    add_selector_weight(b, g, "_selector", 1);
    add_method(b, g, "__repr__", &one_repr);
}

}  // namespace dsl
