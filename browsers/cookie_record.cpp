// Cookies: the record of one browser cookie, a dictionary of its properties
// that hashes by the cookie's name and compares equal to its value.
#include "browsers.hpp"

namespace browsers {

namespace {

py::object compare_value(py::handle self, py::handle value) {
    return tessaly::rich_compare(value, self.attr("_value"), Py_EQ);
}

// WebDriver takes the end of a cookie's life as `expiry`, whole seconds
// since the epoch; a cookie without it lives as long as the session.
py::object whole_seconds(py::object seconds) {
    if (PyFloat_Check(seconds.ptr())) return py::int_(seconds);
    return seconds;
}

py::object create(py::object cls, py::object name, py::object value, py::object expires,
                  py::object max_age, py::object path, py::object domain, py::object secure,
                  py::object http_only, py::object same_site, py::object expiry) {
    py::dict cookie;
    cookie["name"] = name;
    cookie["value"] = value;
    cookie["path"] = path;
    cookie["secure"] = secure;
    cookie["httpOnly"] = http_only;
    cookie["sameSite"] = same_site.attr("capitalize")();
    // `expires` and `expiry` name the same moment.
    if (!tessaly::truth(expiry)) expiry = expires;
    if (tessaly::truth(expiry)) cookie["expiry"] = whole_seconds(expiry);
    bool keep_age = tessaly::compare(max_age, py::int_(0), Py_GE);
    if (keep_age) cookie["max_age"] = max_age;
    if (tessaly::truth(domain)) cookie["domain"] = domain;
    return cls(cookie);
}

// The record holds the whole cookie; its name and value are kept apart
// for the hash and the comparison.
void init_cookie(py::object self, py::object cookie_dict) {
    py::handle(reinterpret_cast<PyObject*>(&PyDict_Type)).attr("__init__")(self, cookie_dict);
    self.attr("_name") = cookie_dict[py::str("name")];
    self.attr("_value") = cookie_dict[py::str("value")];
}

}  // namespace

py::object make_cookies_class(ModuleInit& init, const Globals& g) {
    py::object dict_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyDict_Type));
    ClassBuilder b(init.module, "Cookies");
    b.base(dict_type);
    b.classmethod("create", &create, py::arg("cls"), py::arg("name"), py::arg("value"),
                  py::arg("expires") = "", py::arg("max_age") = -1, py::arg("path") = "/",
                  py::arg("domain") = "", py::arg("secure") = false, py::arg("httpOnly") = false,
                  py::arg("sameSite") = "None", py::arg("expiry") = "");
    b.init(&init_cookie, py::arg("self"), py::arg("cookie_dict"));
    b.method("__hash__", [](py::object self) { return py::hash(self.attr("_name")); });
    b.method("__eq__", [](py::object self, py::object value) { return compare_value(self, value); },
             py::arg("self"), py::arg("value"));
    // The negation of ==: the mapping's own != would compare the items.
    b.method("__ne__", [](py::object self, py::object value) {
        return py::bool_(!tessaly::truth(compare_value(self, value)));
    }, py::arg("self"), py::arg("value"));
    b.method("__repr__", [](py::object self) {
        return py::str("Cookie{") + py::str(self.attr("_name")) + py::str(" : ") +
               py::str(self.attr("_value")) + py::str("}");
    });
    b.alias("__str__", "__repr__");
    return b.build();
}

}  // namespace browsers
