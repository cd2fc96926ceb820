// Setting an attribute by script, and putting a local file into a file
// input, hidden ones included.
#include "actions.hpp"

namespace browsers {

namespace {

// The texts travel as script arguments, never inside the script's text.
const char* const kSetAttribute = "arguments[0].setAttribute(arguments[1], arguments[2]);";
const char* const kNoFile = "Файл %s не найден";
const char* const kNotFileInput = "Селектор должен указывать на input-элемент с типом file";
const char* const kOnePath = "UPLOAD загружает один файл: путь к нему - текст, а не %s %s";

py::object set_attribute(const Globals& g, py::object self, py::object selector,
                         py::object attribute, py::object value, py::object wait_timeout) {
    auto search = [&]() -> py::object { return py::none(); };
    // The search is guarded too: an element found before may be stale already.
    auto act = [&](py::object) -> py::object {
        py::str name = py::str(attribute);
        py::str text = py::str(value);
        py::object el = self.attr("get_element")(selector, false, false,
                                                 py::arg("wait_timeout") = wait_timeout);
        // A page script takes the element itself: behind a frame pointer it
        // runs inside the pointer's frames.
        if (is_frame_pointer(g, el))
            act_inside_frames(g, self, el, wait_timeout, false, false, [&](py::object inner) {
                self.attr("run_js")(kSetAttribute, inner, name, text);
            });
        else
            self.attr("run_js")(kSetAttribute, el, name, text);
        return py::none();
    };
    return restart_on_stale(g, self, selector, true, wait_timeout, search, act);
}

bool is_file(const Globals& g, py::handle path) {
    return tessaly::truth(g["os"].attr("path").attr("isfile")(path));
}

// A path that names no file from the working directory is taken under the
// tests path.
py::object resolve_path(const Globals& g, py::object path) {
    if (is_file(g, path)) return path;
    return g["os"].attr("path").attr("join")(g["CONFIG"].attr("TEST_CONFIG_PATH"), path);
}

// One file a call: a list of paths is refused by name, before the file
// system would refuse it as a path of the wrong type.
void one_path(const Globals& g, py::handle path) {
    if (PyUnicode_Check(path.ptr()) || PyBytes_Check(path.ptr()) ||
        tessaly::is_instance(path, g["os"].attr("PathLike")))
        return;
    py::tuple shown = py::make_tuple(py::type::handle_of(path).attr("__name__"), py::repr(path));
    tessaly::raise_instance(g["Failed"], tessaly::format(kOnePath, shown));
}

py::object upload(const Globals& g, py::object self, py::object selector, py::object path,
                  py::object wait_timeout) {
    one_path(g, path);
    path = resolve_path(g, path);
    // Checked before every search: a restart finds the file gone too.
    auto check = [&]() {
        if (!is_file(g, path)) tessaly::raise_instance(g["Failed"], fill(kNoFile, path));
    };
    auto put_file = [&](py::object el) {
        if (!tag_is(tag_of(el), "input") || !tag_is(input_type(el, "get_property"), "file"))
            raise_args(g["SelectorError"], py::make_tuple(py::str(kNotFileInput), selector));
        if (!tessaly::truth(el.attr("is_displayed")()))
            self.attr("set_attribute")(el, "style", "display:block");
        el.attr("send_keys")(g["os"].attr("path").attr("abspath")(path));
    };
    // Behind a frame pointer the input is taken inside its frames as it is,
    // shown or not: the pointer's own look-up would wait for it to be shown.
    auto act = [&](py::object el) {
        if (is_frame_pointer(g, el))
            act_inside_frames(g, self, el, wait_timeout, false, false, put_file);
        else
            put_file(el);
    };
    return on_element(g, self, selector, false, false, wait_timeout, act, check);
}

}  // namespace

void add_attributes_upload_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "set_attribute",
        [g](py::object self, py::object selector, py::object attribute, py::object value,
            py::object wait_timeout) {
            return set_attribute(g, self, selector, attribute, value, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("attribute"), py::arg("value"),
        py::arg("wait_timeout") = py::none());
    b.method(
        "upload",
        [g](py::object self, py::object selector, py::object path, py::object wait_timeout) {
            return upload(g, self, selector, path, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("path"), py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
