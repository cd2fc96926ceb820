// The ready getters of the page (PAGE_URL, PAGE_TITLE, PAGE_SOURCE) and of
// the clock (TIME, DATE). The page getters are shared by every worker, so
// each keeps the value a worker read for that worker (see add_thread_data).
#include "dsl.hpp"

namespace dsl {

namespace {

// ---- the clock ----

py::object now(const Globals& g) { return g["datetime"].attr("now")(); }

py::object clock_text(py::object part, py::handle format) {
    if (truth(format)) return part.attr("strftime")(format);
    return part.attr("isoformat")();
}

py::object time_data(const Globals& g, py::object self) {
    return clock_text(now(g).attr("time")(), self.attr("_format"));
}

py::object date_data(const Globals& g, py::object self) {
    return clock_text(now(g).attr("date")(), self.attr("_format"));
}

// Called with a format text while a script loads: the one shared instance
// takes it. Called with anything else (the browser object, as the engine
// and apply do) it keeps its format.
py::object set_format(py::object self, py::object frm) {
    if (PyUnicode_Check(frm.ptr())) self.attr("_format") = frm;
    return self;
}

py::object make_clock(ModuleInit& init, const Globals& g, const char* cls, const char* shown,
                      Getter data) {
    ClassBuilder b = command(init, g, cls);
    add_constructor(b, cls, {},
                    [](py::handle self, const Bound&) { self.attr("_format") = py::str(""); });
    add_method(b, g, "get_data", data);
    b.method("__call__", &set_format, py::arg("self"), py::arg("frm"));
    add_constant_repr(b, shown);
    return b.build();
}

// ---- the page ----

py::object read_url(const Globals&, py::object self, py::object browser) {
    self.attr("_data") = browser.attr("url");
    return py::none();
}
py::object read_title(const Globals&, py::object self, py::object browser) {
    self.attr("_data") = browser.attr("title");
    return py::none();
}
py::object read_source(const Globals&, py::object self, py::object browser) {
    self.attr("_data") = browser.attr("html");
    return py::none();
}

py::object valued_form(py::handle self, const char* name) {
    py::object data = self.attr("_data");
    if (!truth(data)) return py::str(name);
    return tessaly::format((std::string(name) + "(%s)").c_str(), printable(data));
}

py::object url_form(const Globals&, py::object self) {
    py::object data = self.attr("_data");
    if (!truth(data)) return py::str("PAGE_URL");
    return tessaly::format("PAGE_URL(%s)", printable(shown_url(data)));
}
py::object title_form(const Globals&, py::object self) { return valued_form(self, "PAGE_TITLE"); }
// PAGE_SOURCE shows a fixed text, whatever it read.
py::object source_form(const Globals&, py::object) { return py::str("SOURCE"); }

void no_page_read_yet(py::handle self, const Bound&) { init_thread_data(self, py::str("")); }

py::object make_page_getter(ModuleInit& init, const Globals& g, const char* cls, Call read,
                            Getter shown) {
    ClassBuilder b = command(init, g, cls);
    add_thread_data(b);
    add_constructor(b, cls, {}, &no_page_read_yet);
    add_kept_data(b);
    add_call(b, g, read);
    add_method(b, g, "__repr__", shown);
    return b.build();
}

}  // namespace

py::object make_time(ModuleInit& init, const Globals& g) {
    return make_clock(init, g, "CTime", "TIME", &time_data);
}

py::object make_date(ModuleInit& init, const Globals& g) {
    return make_clock(init, g, "CDate", "DATE", &date_data);
}

py::object make_page_url(ModuleInit& init, const Globals& g) {
    return make_page_getter(init, g, "CUrl", &read_url, &url_form);
}

py::object make_page_title(ModuleInit& init, const Globals& g) {
    return make_page_getter(init, g, "Title", &read_title, &title_form);
}

py::object make_page_source(ModuleInit& init, const Globals& g) {
    return make_page_getter(init, g, "Src", &read_source, &source_form);
}

}  // namespace dsl
