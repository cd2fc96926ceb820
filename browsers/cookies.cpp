// The cookies of the current document: deleted by name or all at once, read
// as Cookies records, added from descriptions.
#include "browsers.hpp"

namespace browsers {

namespace {

void del_cookies(py::object self, py::args name) {
    py::object driver = self.attr("_driver");
    if (py::len(name) == 0) {
        driver.attr("delete_all_cookies")();
        return;
    }
    for (py::handle n : name) driver.attr("delete_cookie")(n);
}

py::object get_cookies(const Globals& g, py::object self, py::object name) {
    py::object driver = self.attr("_driver");
    py::object record = g["Cookies"];
    if (tessaly::truth(name)) {
        // A cookie the session lacks reads as None, as the driver's read.
        py::object cookie = driver.attr("get_cookie")(name);
        return cookie.is_none() ? cookie : record(cookie);
    }
    py::dict table;
    for (py::handle cookie : driver.attr("get_cookies")())
        table[cookie[py::str("name")]] = record(cookie);
    return table;
}

// Cookies.create(**description): the keys must be texts naming its parameters.
py::object made_cookie(const Globals& g, py::handle description) {
    if (!PyDict_Check(description.ptr()) && !tessaly::has_attr(description, "keys"))
        throw py::type_error(std::string("Cookies.create() argument after ** must be a mapping, not ") +
                             Py_TYPE(description.ptr())->tp_name);
    py::dict kwargs;
    if (PyDict_Merge(kwargs.ptr(), description.ptr(), 1) < 0) throw py::error_already_set();
    for (auto item : kwargs)
        if (!PyUnicode_Check(item.first.ptr())) throw py::type_error("keywords must be strings");
    PyObject* made = PyObject_Call(g["Cookies"].attr("create").ptr(), py::tuple().ptr(), kwargs.ptr());
    if (!made) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

// Browsers refuse a cookie marked SameSite=None that is not secure, and that
// is what the record's defaults make: such a cookie is sent without the mark
// and gets the browser's default instead.
py::object sendable(py::object record) {
    py::object same_site = record.attr("get")("sameSite");
    if (same_site.equal(py::str("None")) && !tessaly::truth(record.attr("get")("secure")))
        record.attr("pop")("sameSite");
    return record;
}

void set_cookies(const Globals& g, py::object self, py::object cookie) {
    py::object driver = self.attr("_driver");
    if (PyList_Check(cookie.ptr()) || PyTuple_Check(cookie.ptr())) {
        for (py::handle description : cookie)
            driver.attr("add_cookie")(sendable(made_cookie(g, description)));
        return;
    }
    driver.attr("add_cookie")(sendable(made_cookie(g, cookie)));
}

}  // namespace

void add_cookie_members(ClassBuilder& b, const Globals& g) {
    b.method("del_cookies", &del_cookies);
    b.method("get_cookies",
             [g](py::object self, py::object name) { return get_cookies(g, self, name); },
             py::arg("self"), py::arg("name") = "");
    b.method("set_cookies",
             [g](py::object self, py::object cookie) { set_cookies(g, self, cookie); },
             py::arg("self"), py::arg("cookie"));
}

}  // namespace browsers
