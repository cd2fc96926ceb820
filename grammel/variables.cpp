// ARG: sets or reads a variable of the running test's data scope.
#include "language_helpers.hpp"

namespace grammel {

namespace {

// The scope's own fields carry these names; a variable named so is kept in
// the scope's variable table directly, so the scope's name and table stay
// intact.
bool is_scope_field(py::handle name) {
    // The type test goes first because the comparison function takes only str objects; a name of
    // another type is not a field.
    return PyUnicode_Check(name.ptr()) &&
           (PyUnicode_CompareWithASCIIString(name.ptr(), "_name") == 0 ||
            PyUnicode_CompareWithASCIIString(name.ptr(), "_data") == 0);
}

bool scope_holds(py::handle scope, py::handle name) {
    return tessaly::contains(scope, name);
}

// Has to branch exactly as scope_write does, or a variable named "_name" would be written in one
// place and looked up in another.
py::object scope_read(py::handle scope, py::handle name) {
    if (is_scope_field(name)) return scope.attr("_data")[name];
    return py::reinterpret_borrow<py::object>(scope)[name];
}

void scope_write(py::handle scope, py::handle name, py::handle value) {
    if (is_scope_field(name)) {
        scope.attr("_data")[name] = value;
        return;
    }
    py::reinterpret_borrow<py::object>(scope)[name] = value;
}

// A value other than None selects writing, None selects reading; either way the outcome lands in
// _data for get_data. The resolved name and default replace the stored ones, while _value stays
// unresolved and is resolved at each call.
void run(py::object self, py::object browser) {
    py::object scope = browser.attr("get_test")().attr("scope");
    self.attr("_var") = module_attr("tokenizer")(resolve(self.attr("_var"), browser));
    self.attr("_default") = resolve(self.attr("_default"), browser);
    py::object name = self.attr("_var");
    py::object value = self.attr("_value");
    if (!value.is_none()) {
        // Must come before the write, after which the name would count as already defined. The
        // warning does not stop the overwriting.
        if (scope_holds(scope, name)) {
            py::list warning;
            warning.append(pair("Аргумент был ранее определён.", name));
            self.attr("_warning") = warning;
        }
        scope_write(scope, name, resolve(value, browser));
        self.attr("_data") = scope_read(scope, name);
        return;
    }
    if (scope_holds(scope, name)) {
        // A stored value is resolved once more at reading, against the browser of this call.
        self.attr("_data") = resolve(scope_read(scope, name), browser);
    } else if (present(self.attr("_default"))) {
        // The default was resolved above; it is returned without being written to the scope.
        self.attr("_data") = self.attr("_default");
    } else {
        // A missing variable raises nothing here: the result is a Nothing object carrying this
        // command's text.
        self.attr("_data") = module_attr("Nothing")(py::repr(self));
    }
}

}  // namespace

// _data and _warning get empty values so that both getters work before the first call.
static void init_arg(py::object self, py::object name, py::object value, py::object deflt) {
    self.attr("_var") = name;
    self.attr("_value") = value;
    self.attr("_default") = deflt;
    self.attr("_data") = py::str("");
    self.attr("_warning") = py::list();
}

static py::str arg_repr(py::object self) {
    py::object var = self.attr("_var");
    py::object value = self.attr("_value");
    if (present(value)) return concat({str_of(var), py::str(" = "), printable(value)});
    py::object deflt = self.attr("_default");
    if (present(deflt))
        return concat({py::str("ARG("), printable(var), py::str(", default="),
                       printable(deflt), py::str(")")});
    return str_of(var);
}

void bind_variables(tessaly::ModuleInit& init) {
    ClassBuilder b(init.module, "ARG");
    b.base(module_attr("WebDSL"));
    b.init(
        &init_arg,
        py::arg("self"), py::arg("name"), py::arg("value") = py::none(),
        py::arg("default") = py::none());
    b.method("__call__", [](py::object self, py::object browser) { run(self, browser); },
             py::arg("self"), py::arg("browser"));
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
    b.method("warning_data", [](py::object self) { return self.attr("_warning"); }, py::arg("self"));
    add_debug_data(b, {{"Аргумент", "_var"}, {"Значение", "_value"}, {"По умолчанию", "_default"},
                       {"Вернул", "_data"}});
    // Python takes a zero length as false unless the class has a __bool__, so test for presence
    // with "is None".
    b.method("__len__", [](py::object self) { return 0; }, py::arg("self"));
    b.method("__repr__", &arg_repr, py::arg("self"));
    init.bind("ARG", b.build());
}

}  // namespace grammel
