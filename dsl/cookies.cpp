// Cookies of the session: SET_COOKIE adds one, DEL_COOKIE deletes named ones
// or all, and the getter class Cookies (its ready instance COOKIES, and
// COOKIES[name] for one cookie) reads them.
#include "dsl.hpp"

namespace dsl {

namespace {

// The label's "с" is Cyrillic (U+0441): the text stays as users know it.
const char* const ABSENT_LABEL = "Изначально отсутствующие \xd1\x81" "ookies: ";

// ---- SET_COOKIE ----

void keep_properties(py::handle self, const Bound& values) {
    py::object given = values[2];
    self.attr("_data") = truth(given) ? given : py::dict();
}

// The command's own name and value win over those the properties hold; the
// properties given are left as they are.
py::object set_cookie_call(const Globals& g, py::object self, py::object browser) {
    py::object name = resolve_attr(g, self, "_name", browser);
    py::object value = resolve_attr(g, self, "_value", browser);
    py::dict cookie;
    py::dict given(self.attr("_data"));
    for (auto item : tessaly::dict_items(given)) cookie[item.first] = item.second;
    cookie["name"] = name;
    cookie["value"] = value;
    browser.attr("set_cookies")(cookie);
    return py::none();
}

// ---- DEL_COOKIE ----

py::object joined(py::handle items, bool as_written) {
    py::list parts;
    for (py::handle item : items) parts.append(as_written ? printable(item) : tessaly::str_of(item));
    return py::str(", ").attr("join")(parts);
}

py::object del_cookie_warning(const Globals&, py::object self) {
    py::list out;
    py::object absent = self.attr("_warning");
    if (truth(absent)) out.append(pair(ABSENT_LABEL, joined(absent, false)));
    return out;
}

// Names the session does not hold are reported, not failed on.
py::object del_cookie_call(const Globals& g, py::object self, py::object browser) {
    py::object names = resolve_attr(g, self, "_name", browser);
    if (!truth(names)) {
        browser.attr("del_cookies")();
        return py::none();
    }
    py::object held = browser.attr("get_cookies")();
    py::list present;
    py::object absent = self.attr("_warning");
    for (py::handle name : names) {
        if (tessaly::contains(held, name))
            present.append(name);
        else
            absent.attr("append")(name);
    }
    if (truth(present)) browser.attr("del_cookies")(*present);
    return py::none();
}

py::object del_cookie_repr(const Globals&, py::object self) {
    py::object names = self.attr("_name");
    if (!truth(names)) return py::str("DEL_COOKIE");
    return tessaly::format("DEL_COOKIE(%s)", joined(names, true));
}

// ---- the getter ----

// The name is used as the script wrote it.
py::object cookies_call(const Globals&, py::object self, py::object browser) {
    py::object name = self.attr("_name");
    self.attr("_data") = truth(name) ? browser.attr("get_cookies")(name)
                                     : browser.attr("get_cookies")();
    return py::none();
}

// Item access names a cookie: a new getter of that one cookie.
py::object cookies_item(const Globals& g, py::object self, py::object item) {
    return g["Cookies"](item);
}

py::object cookies_repr(const Globals&, py::object self) {
    py::object name = self.attr("_name");
    if (!truth(name)) return py::str("COOKIES");
    return tessaly::format("COOKIES[%s]", printable(name));
}

}  // namespace

py::object make_set_cookie(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "SET_COOKIE");
    add_constructor(b, "SET_COOKIE",
                    {required("name"), required("value"), optional("property_dict", py::none(), "")},
                    &keep_properties);
    add_debug(b, {{"Имя", "_name"}, {"Значение", "_value"}, {"Свойства", "_data"}});
    add_call(b, g, &set_cookie_call);
    add_args_repr(b, "SET_COOKIE", {"_name", "_value"});
    return b.build();
}

py::object make_del_cookie(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "DEL_COOKIE");
    add_constructor(b, "DEL_COOKIE", {variadic("name")},
                    [](py::handle self, const Bound&) { self.attr("_warning") = py::list(); });
    add_debug(b, {{"Имя", "_name"}});
    add_method(b, g, "warning_data", &del_cookie_warning);
    add_call(b, g, &del_cookie_call);
    add_method(b, g, "__repr__", &del_cookie_repr);
    return b.build();
}

py::object make_cookies(ModuleInit& init, const Globals& g) {
    ClassBuilder b = command(init, g, "Cookies");
    add_thread_data(b);
    add_constructor(b, "Cookies", {optional("name", py::str(""))},
                    [](py::handle self, const Bound&) { init_thread_data(self, py::list()); });
    add_kept_data(b);
    add_call(b, g, &cookies_call);
    b.method("__getitem__",
             [g](py::object self, py::object item) { return cookies_item(g, self, item); },
             py::arg("self"), py::arg("item"));
    add_method(b, g, "__repr__", &cookies_repr);
    return b.build();
}

}  // namespace dsl
