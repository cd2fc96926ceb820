// Loading pages: URL in the current window, NEW_WINDOW and NEW_TAB in a new
// one, and the history commands REFRESH, BACK_PAGE and FORWARD_PAGE.
#include "dsl.hpp"

namespace dsl {

namespace {

// ---- shared by the three loading commands ----

py::object duration(const Globals&, py::object self) { return self.attr("_duration"); }

// The address the load goes to, as the session would make it absolute. A
// value that is not a text yet (an argument that failed to resolve) is shown
// as it stands.
py::object url_debug(const Globals& g, py::object self) {
    py::object url = self.attr("_url");
    py::list out;
    py::object shown = url;
    if (PyUnicode_Check(url.ptr())) {
        // Without a base address a relative address cannot be made whole;
        // it is shown as written, and the load itself says what is wrong.
        try {
            shown = g["normalize_url"](url, config(g, "BASE_URL"));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_ValueError)) throw;
        }
        shown = shown_url(shown);
    }
    out.append(pair("URL", shown));
    return out;
}

py::object shown_form(py::handle self, const char* name) {
    py::object url = self.attr("_url");
    if (!truth(url)) return py::str(name);
    return tessaly::format((std::string(name) + "(%s)").c_str(), printable(shown_url(url)));
}

void keep_navigation(py::handle self, py::handle result) {
    auto [url, took] = tessaly::unpack<2>(result);
    self.attr("_url") = url;
    self.attr("_duration") = took;
}

// ---- URL ----

py::object url_timeout(const Globals& g, py::object self) {
    return wait_or_config(g, self, "_timeout", "PAGE_LOAD_TIMEOUT");
}

// A load that times out stays a time-out and the session's own fatal error
// stays itself; every other failure of the load ends the test as fatal.
py::object url_call(const Globals& g, py::object self, py::object browser) {
    py::object url = resolve_attr(g, self, "_url", browser);
    try {
        keep_navigation(self, browser.attr("get_url")(url, self.attr("_timeout")));
    } catch (py::error_already_set& e) {
        if (e.matches(g["FatalError"]) || e.matches(g["TimeoutException"])) throw;
        if (!e.matches(PyExc_Exception)) throw;
        py::object error = tessaly::caught_value(e);
        // An error of several arguments (a failed status script) is told by
        // its message and cause, not by the tuple its `message` holds; a
        // driver's error (it has `msg`) without its stack trace.
        py::object text = tessaly::error_message(error);
        if (text.equal(tessaly::str_of(error))) {
            if (tessaly::has_attr(error, "message")) text = error.attr("message");
            else if (tessaly::has_attr(error, "msg")) text = tessaly::error_cause(error);
        }
        py::object fatal = g["FatalError"](text);
        tessaly::raise_in_context(error, fatal);
    }
    return py::none();
}

// ---- NEW_WINDOW, NEW_TAB ----

py::object window_timeout(const Globals& g, py::object self) {
    return wait_or_config(g, self, "_wait_timeout", "PAGE_LOAD_TIMEOUT");
}

py::object open_window(const Globals& g, py::object self, py::object browser, bool tab) {
    py::object url = resolve_attr(g, self, "_url", browser);
    keep_navigation(self, browser.attr("new_window")(url, py::bool_(tab),
                                                     self.attr("_wait_timeout")));
    return py::none();
}

py::object new_window_call(const Globals& g, py::object self, py::object browser) {
    return open_window(g, self, browser, false);
}
py::object new_tab_call(const Globals& g, py::object self, py::object browser) {
    return open_window(g, self, browser, true);
}

py::object window_weight(const Globals&, py::object self) {
    return py::int_(truth(self.attr("_url")) ? 3 : 1);
}

py::object url_weight(const Globals&, py::object) { return py::int_(2); }

// What tells the three loads apart.
struct Load {
    const char* name;
    const char* wait_attr;
    Getter timeout;
    py::object no_duration_yet;
    Call call;
    Getter weight;
};

py::object make_load(ModuleInit& init, const Globals& g, const Load& load) {
    ClassBuilder b = command(init, g, load.name);
    py::object zero = load.no_duration_yet;
    const char* name = load.name;
    add_constructor(b, name, {optional("url", py::str("")), wait(load.wait_attr)},
                    [zero](py::handle self, const Bound&) { self.attr("_duration") = zero; });
    add_method(b, g, "timeout", load.timeout);
    add_method(b, g, "debug_data", &url_debug);
    add_method(b, g, "get_data", &duration);
    add_call(b, g, load.call);
    add_method(b, g, "__len__", load.weight);
    b.method("__repr__", [name](py::object self) { return shown_form(self, name); },
             py::arg("self"));
    return b.build();
}

// ---- REFRESH, BACK_PAGE, FORWARD_PAGE ----

py::object make_history(ModuleInit& init, const Globals& g, const char* name, Call call) {
    ClassBuilder b = command(init, g, name);
    add_constructor(b, name, {wait("_timeout")});
    add_stored_wait(b, "_timeout");
    add_call(b, g, call);
    add_constant_repr(b, name);
    return b.build();
}

constexpr char REFRESH[] = "refresh";
constexpr char BACK[] = "back";
constexpr char FORWARD[] = "forward";

}  // namespace

py::object make_url(ModuleInit& init, const Globals& g) {
    return make_load(init, g,
                     {"URL", "_timeout", &url_timeout, py::float_(0.0), &url_call, &url_weight});
}

py::object make_new_window(ModuleInit& init, const Globals& g) {
    return make_load(init, g,
                     {"NEW_WINDOW", "_wait_timeout", &window_timeout, py::float_(0.0),
                      &new_window_call, &window_weight});
}

py::object make_new_tab(ModuleInit& init, const Globals& g) {
    return make_load(init, g,
                     {"NEW_TAB", "_wait_timeout", &window_timeout, py::int_(0), &new_tab_call,
                      &window_weight});
}

py::object make_refresh(ModuleInit& init, const Globals& g) {
    return make_history(init, g, "REFRESH", &ask_browser<REFRESH>);
}
py::object make_back_page(ModuleInit& init, const Globals& g) {
    return make_history(init, g, "BACK_PAGE", &ask_browser<BACK>);
}
py::object make_forward_page(ModuleInit& init, const Globals& g) {
    return make_history(init, g, "FORWARD_PAGE", &ask_browser<FORWARD>);
}

}  // namespace dsl
