// Locator resolution: a selector value becomes a search root (the WebDriver,
// a shadow root, or an element of a list that is no host) paired with a
// locator of the selector language.
#include "location.hpp"

namespace browsers {

namespace {

py::object parse(const Globals& g, py::handle text, bool step) {
    return step ? py::object(get_step_locator(g, text)) : g["get_str_locator"](text);
}

[[noreturn]] void refuse(const Globals& g, py::handle selector) {
    tessaly::raise_instance(g["SelectorError"],
                            py::str("Неверный тип селектора - ") + py::repr(selector));
}

// Where the step after an element of a list is searched: inside the
// element's shadow root when it is a host, among its descendants when it
// is none, as a shadow pointer's path leads.
py::object inside(const Globals& g, py::object el) {
    try {
        return el.attr("shadow_root");
    } catch (py::error_already_set& e) {
        if (!e.matches(g["NoSuchShadowRootException"])) throw;
    }
    return el;
}

}  // namespace

py::object get_locator(const Globals& g, py::object selector, py::object browser, bool step) {
    if (is_instance(selector, g["Expression"])) selector = selector(browser);
    py::object root = browser.attr("get_driver")();
    if (PyUnicode_Check(selector.ptr())) {
        py::object text = selector;
        py::object stripped = text.attr("strip")();
        if (tessaly::truth(stripped.attr("startswith")("scope::")))
            text = g["scop_selector"](text.attr("lstrip")());
        py::list result;
        result.append(py::make_tuple(root, parse(g, text, step)));
        return result;
    }
    if (!is_list_or_tuple(selector)) refuse(g, selector);
    py::sequence items = py::reinterpret_borrow<py::sequence>(selector);
    py::ssize_t n = py::len(items);
    if (n == 0) refuse(g, selector);
    // Every item but the last names an element, looked up once where the
    // one before leads.
    for (py::ssize_t i = 0; i + 1 < n; ++i) {
        py::tuple loc = py::tuple(parse(g, items[i], false));
        root = inside(g, root.attr("find_element")(loc[1], loc[2]));
    }
    py::list result;
    result.append(py::make_tuple(root, parse(g, items[n - 1], step)));
    return result;
}

void bind_get_locator(tessaly::ModuleInit& init, const Globals& g) {
    init.def_fn(
        "get_locator",
        [g](py::object selector, py::object browser) { return get_locator(g, selector, browser); },
        py::arg("selector"), py::arg("browser"));
}

}  // namespace browsers
