// Element properties: DOM properties, "attr::" attributes, "css::" computed
// values and the default property by tag, of one element or of every match.
// The client's elements are read in one page script per try (page_reads.cpp).
#include <vector>

#include "actions.hpp"

namespace browsers {

namespace {

py::object head(py::handle text, py::ssize_t n) {
    return py::reinterpret_borrow<py::object>(text)[py::slice(py::none(), py::int_(n), py::none())];
}

py::object tail(py::handle text, py::ssize_t n) {
    return py::reinterpret_borrow<py::object>(text)[py::slice(py::int_(n), py::none(), py::none())];
}

// The read of one element as a poll_until_all predicate (an element the client
// did not make, such as a frame pointer, is read through its own methods).
py::object reader(const Globals& g, py::handle el, py::handle name) {
    py::tuple how = py::tuple(g["get_property_method"](name));
    return g["wait_element_properti"](el, how[0], how[1]);
}

double restart_seconds(const Globals& g, py::handle wait_timeout) {
    return py::float_(wait_seconds(g, wait_timeout)).cast<double>();
}

py::list read_elements(const Globals& g, py::object self, py::handle elements, py::handle properti,
                       bool displayed, py::handle wait_timeout);

// A frame pointer is read where its element is: its path walked once with
// the read's wait, the element at its end waited for as shown only where the
// read asks so, read there as any element of the page, the session back in
// the top document on every path. Forwarded reads would
// walk the path again for every attribute the read takes (the tag, then the
// property).
py::object read_inside_frames(const Globals& g, py::object self, py::handle pointer,
                              py::handle properti, bool displayed, py::handle wait_timeout) {
    py::object value;
    bool reached = false;
    act_inside_frames(g, self, pointer, wait_timeout, displayed, false, [&](py::object element) {
        py::list one;
        one.append(element);
        value = read_elements(g, self, one, properti, displayed, wait_timeout)[0];
        reached = true;
    });
    // A path of frames only has no element to read.
    if (!reached) raise_args(g["SelectorError"], py::make_tuple(py::list(py::reinterpret_borrow<py::object>(pointer))));
    return value;
}

// One value per element, None at the place of an element that is None (it
// never reached the asked state) or whose read did not complete in time.
// The client's elements are read in one page script per try.
py::list read_elements(const Globals& g, py::object self, py::handle elements, py::handle properti,
                       bool displayed, py::handle wait_timeout) {
    bool pointers = false;
    for (py::handle el : elements) pointers = pointers || is_frame_pointer(g, el);
    if (pointers) {
        py::list values;
        for (py::handle el : elements) {
            py::list one;
            one.append(el);
            values.append(is_frame_pointer(g, el)
                              ? read_inside_frames(g, self, el, properti, displayed, wait_timeout)
                              : read_elements(g, self, one, properti, displayed, wait_timeout)[0]);
        }
        return values;
    }
    py::list kept;
    std::vector<py::ssize_t> places;
    py::ssize_t n = 0;
    for (py::handle el : elements) {
        if (!el.is_none()) {
            kept.append(el);
            places.push_back(n);
        }
        ++n;
    }
    py::object timeout = wait_seconds(g, wait_timeout);
    py::object values = py::list();
    bool any = py::len(kept) > 0;
    if (any && scriptable(g, kept)) {
        values = read_values_waiting(g, self.attr("_driver"), kept, properti,
                                     py::float_(timeout).cast<double>());
    } else if (any) {
        py::list calls;
        for (py::handle el : py::iter(kept)) {
            py::object name = tessaly::truth(properti) ? py::reinterpret_borrow<py::object>(properti)
                                                       : g["default_properti"](el);
            calls.append(reader(g, el, name));
        }
        values = g["list_untul"](self.attr("_driver"), calls, timeout);
    }
    py::list result;
    for (py::ssize_t k = 0; k < n; ++k) result.append(py::none());
    std::size_t k = 0;
    for (py::handle v : values) result[places[k++]] = v;
    return result;
}

// Reads what `search` finds; a replaced element starts the search over for
// a selector that can be found again (a shadow pointer from its root) until
// the call's wait (counted from the first attempt) has passed, one pause
// between the tries: then a time-out. For any other selector the stale
// error goes to the caller.
template <typename Search>
py::object read_found(const Globals& g, py::object self, py::object selector, py::object properti,
                      bool displayed, py::object wait_timeout, Search search) {
    if (!tessaly::truth(selector)) return py::list();
    bool again = false;
    return again_while_replaced(g, selector, restart_seconds(g, wait_timeout), [&]() -> py::object {
        if (again) find_again(g, self, selector, wait_timeout);
        again = true;
        return read_elements(g, self, search(), properti, displayed, wait_timeout);
    });
}

py::object element_property(const Globals& g, py::object self, py::object selector,
                            py::object properti, py::object displayed, py::object wait_timeout) {
    return read_found(g, self, selector, properti, tessaly::truth(displayed), wait_timeout, [&]() {
        py::list one;
        one.append(self.attr("get_element")(selector, py::arg("displayed") = displayed,
                                            py::arg("wait_timeout") = wait_timeout));
        return py::object(one);
    });
}

py::object elements_property(const Globals& g, py::object self, py::object selector,
                             py::object properti, py::object displayed, py::object wait_timeout) {
    // A selector text or a composite of the forms the page searches is
    // searched, probed and read in one page script. A read asks for no
    // enabled state: a disabled element reads as any other.
    if (!tessaly::truth(selector)) return py::list();
    // A frame pointer reads every match of its last part inside its frames.
    if (is_frame_pointer(g, selector)) {
        py::object values;
        inside_frames_of(g, self, selector, wait_timeout, [&](py::object end) {
            values = elements_property(g, self, end, properti, displayed, wait_timeout);
        });
        return values;
    }
    if (is_list_or_tuple(selector)) {
        PageSearch page = composite_page(g, self, selector, tessaly::truth(displayed), false, wait_timeout,
                                         true, properti);
        if (page.done) return page.values;
    }
    bool again = false;
    return again_while_replaced(g, selector, restart_seconds(g, wait_timeout), [&]() -> py::object {
        if (again) find_again(g, self, selector, wait_timeout);
        again = true;
        PageSearch page = search_page(g, self, selector, displayed, py::bool_(false), wait_timeout, true,
                                      properti);
        if (page.done && !page.values.is_none()) return page.values;
        py::object found = page.done ? page.found
                                     : self.attr("get_elements")(selector, py::arg("displayed") = displayed,
                                                                 py::arg("enabled") = false,
                                                                 py::arg("wait_timeout") = wait_timeout);
        return read_elements(g, self, found, properti, tessaly::truth(displayed), wait_timeout);
    });
}

}  // namespace

py::object get_property_method(py::object properti) {
    if (head(properti, 5).equal(py::str("css::")))
        return py::make_tuple("value_of_css_property", tail(properti, 5));
    if (head(properti, 6).equal(py::str("attr::")))
        return py::make_tuple("get_attribute", tail(properti, 6));
    return py::make_tuple("get_property", properti);
}

py::object default_property(py::object el) {
    py::object tag = el.attr("tag_name").attr("lower")();
    for (const char* name : {"input", "textarea", "select", "progress", "param"})
        if (tag.equal(py::str(name))) return py::str("value");
    if (tag.equal(py::str("option"))) return py::str("selected");
    return py::str("textContent");
}

void bind_default_property(tessaly::ModuleInit& init, const Globals&) {
    init.def_fn("default_properti", &default_property, py::arg("el"));
}

void bind_get_property_method(tessaly::ModuleInit& init, const Globals&) {
    init.def_fn("get_property_method", &get_property_method, py::arg("properti"));
}

void add_properties_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "element_properti",
        [g](py::object self, py::object selector, py::object properti, py::object displayed,
            py::object wait_timeout) {
            return element_property(g, self, selector, properti, displayed, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("properti"), py::arg("displayed") = true,
        py::arg("wait_timeout") = py::none());
    b.method(
        "elements_properti",
        [g](py::object self, py::object selector, py::object properti, py::object displayed,
            py::object wait_timeout) {
            return elements_property(g, self, selector, properti, displayed, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("properti"), py::arg("displayed") = true,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
