// Log-in and log-out for sites behind HTTP authentication: the session
// opens the site's address with the credentials written into it.
#include "navicor.hpp"

namespace navicor {

namespace {

bool auth_on(const Globals& g, py::handle self) {
    if (!tessaly::truth(self.attr("_driver"))) return false;
    py::object method = g["CONFIG"].attr("AUTH_METHOD");
    py::object methods = g["AUTH_METHOD"];
    return method.equal(methods.attr("BASE")) || method.equal(methods.attr("DIGEST"));
}

// Credentials percent-encoded where they would end the user part early or
// move the host: the browser decodes them before answering the challenge.
py::object auth_address(const Globals& g, const char* password_suffix) {
    py::object data = g["get_base_auth_data"]();
    py::object quote = py::module_::import("urllib.parse").attr("quote");
    py::object user = quote(data[py::int_(1)], py::arg("safe") = "");
    py::object password =
        quote(py::str(data[py::int_(2)]) + py::str(password_suffix), py::arg("safe") = "@:");
    return format("%s://%s:%s@%s", py::make_tuple(data[py::int_(0)], user, password, data[py::int_(3)]));
}

// An error text that quotes the address would show the password.
void scrub(py::handle error, py::handle address) { tessaly::scrub_address(error, address); }

// The log-in address opened in the browser; a failure passes out with the
// address scrubbed from its message.
void login(const Globals& g, py::object self) {
    if (!auth_on(g, self)) return;
    py::object address = auth_address(g, "");
    try {
        self.attr("_driver").attr("get")(address);
    } catch (py::error_already_set& e) {
        scrub(e.value(), address);
        throw;
    }
}

void logout(const Globals& g, py::object self) {
    if (!auth_on(g, self)) return;
    // A wrong password makes the site forget the credentials.
    py::object address = auth_address(g, "loguot");
    try {
        self.attr("_driver").attr("get")(address);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
}

}  // namespace

py::object get_base_auth_data(const Globals& g) {
    py::object config = g["CONFIG"];
    py::object error = g["AuthError"];
    py::object address = config.attr("AUTH_URL");
    if (!tessaly::truth(address)) address = config.attr("BASE_URL");
    if (!tessaly::truth(address)) tessaly::raise_instance(error, py::str("Не задан URL для авторизации"));
    py::object user = config.attr("AUTH_USER");
    if (!tessaly::truth(user)) tessaly::raise_instance(error, py::str("Не задан пользователь для авторизации"));
    py::object password = config.attr("AUTH_PASSWD");
    if (!tessaly::truth(password)) tessaly::raise_instance(error, py::str("Не задан пароль для авторизации"));
    py::str text(address);
    py::object scheme = py::str("http");
    py::object rest = text;
    if (tessaly::contains(text, py::str("://"))) {
        py::object parts = text.attr("split")("://", 1);
        scheme = parts[py::int_(0)];
        rest = parts[py::int_(1)];
    }
    return py::make_tuple(scheme, user, password, rest);
}

void add_login(ClassBuilder& b, const Globals& g) {
    b.method("login", [g](py::object self) { login(g, self); });
    b.method("logout", [g](py::object self) { logout(g, self); });
}

}  // namespace navicor
