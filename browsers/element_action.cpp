// The frame that every element action shares, and the click, whose result
// tells what it did to the browser: a new window, a new page, or nothing.
#include <exception>

#include "actions.hpp"

namespace browsers {

bool is_text(py::handle selector) { return PyUnicode_Check(selector.ptr()); }

bool is_frame_pointer(const Globals& g, py::handle obj) { return is_instance(obj, g["FP"]); }

py::object tag_of(py::handle element) {
    return element.attr("tag_name").attr("lower")();
}

bool tag_is(py::handle tag, const char* name) {
    return py::reinterpret_borrow<py::object>(tag).equal(py::str(name));
}

bool is_frame_element(py::handle element) {
    py::object tag = tag_of(element);
    return tag_is(tag, "iframe") || tag_is(tag, "frame");
}

py::object lower_text(py::handle value) {
    if (!PyUnicode_Check(value.ptr())) return py::str("");
    return py::reinterpret_borrow<py::object>(value).attr("lower")();
}

py::object input_type(py::handle element, const char* how) {
    return lower_text(element.attr(how)("type"));
}

namespace {

// The client's attribute atom, as its get_attribute loads it on first use.
py::object attribute_atom() {
    py::module_ client = py::module_::import("selenium.webdriver.remote.webelement");
    py::object atom = client.attr("getAttribute_js");
    if (atom.is_none()) {
        client.attr("_load_js")();
        atom = client.attr("getAttribute_js");
    }
    return atom;
}

}  // namespace

// The client's own element class: one whose driver runs the page script.
bool is_web_element(const Globals&, py::handle obj) {
    py::object cls = py::module_::import("selenium.webdriver.remote.webelement").attr("WebElement");
    return is_instance(obj, cls);
}

py::list tag_and_attributes(py::handle element, std::initializer_list<const char*> names,
                            const char* tail) {
    py::str head = py::str(
        "/* getAttribute */var get = ({}), el = arguments[0], out = [el.tagName];"
        "for (var i = 1; i < arguments.length; i++) out.push(get(el, arguments[i]));"
        "out.push(el.getRootNode() instanceof ShadowRoot);")
                       .format(attribute_atom());
    py::str script = head + py::str(tail) + py::str("return out;");
    py::list args;
    args.append(script);
    args.append(element);
    for (const char* name : names) args.append(py::str(name));
    py::object driver = element.attr("parent");
    return py::list(driver.attr("execute_script")(*args));
}

py::list find_targets(const Globals& g, py::object self, py::handle selector, bool multi,
                      bool displayed, bool enabled, py::handle wait_timeout) {
    if (multi) {
        py::list found = py::list(self.attr("get_elements")(selector, displayed, enabled,
                                                            py::arg("wait_timeout") = wait_timeout));
        // A match that never became displayed or enabled in time holds None
        // there: the action cannot have it, as the single search cannot.
        for (py::handle el : py::iter(found))
            if (el.is_none())
                tessaly::raise_instance(g["TimeoutException"], not_in_state(selector, enabled, displayed));
        return found;
    }
    py::list one;
    one.append(self.attr("get_element")(selector, displayed, enabled,
                                        py::arg("wait_timeout") = wait_timeout));
    return one;
}

py::object restart_on_stale(const Globals& g, bool restartable, py::handle wait_timeout,
                            const std::function<py::object()>& search,
                            const std::function<py::object(py::object)>& act) {
    tessaly::Poll poll(g["time"].attr("monotonic"), wait_seconds(g, wait_timeout));
    for (bool restarted = false;; restarted = true) {
        py::object found = search();
        try {
            return act(found);
        } catch (py::error_already_set& e) {
            if (!restartable || !e.matches(g["StaleElementReferenceException"])) throw;
            if (restarted && poll.expired()) throw;
        }
    }
}

py::object on_element(const Globals& g, py::object self, py::handle selector, bool displayed,
                      bool enabled, py::handle wait_timeout,
                      const std::function<void(py::object)>& act,
                      const std::function<void()>& check) {
    auto search = [&]() -> py::object {
        if (check) check();
        return self.attr("get_element")(selector, displayed, enabled,
                                         py::arg("wait_timeout") = wait_timeout);
    };
    auto run = [&](py::object el) -> py::object {
        act(std::move(el));
        return py::none();
    };
    return restart_on_stale(g, is_text(selector), wait_timeout, search, run);
}

py::object pointer_gesture(const Globals& g, py::object self, py::handle selector,
                           bool displayed, bool enabled, py::handle wait_timeout,
                           const std::function<void(py::object)>& again,
                           const std::function<void(py::object)>& gesture) {
    auto act = [&](py::object el) {
        if (is_frame_pointer(g, el)) {
            act_inside_frames(self, el, wait_timeout, true, false, again);
            return;
        }
        entered_frames_into_view(self);
        gesture(std::move(el));
    };
    return on_element(g, self, selector, displayed, enabled, wait_timeout, act);
}

void frame_corner_into_view(py::object self, py::handle frame_element) {
    // Only this document scrolls: a scroll that moved the outer documents
    // too would push the frames entered before off the top again.
    self.attr("run_js")(
        "var r = arguments[0].getBoundingClientRect();"
        "if (r.top < 0 || r.left < 0) window.scrollBy(Math.min(r.left, 0), Math.min(r.top, 0));",
        frame_element);
}

void entered_frames_into_view(py::object self) {
    // From the outermost frame inwards, as a walk along a path enters them:
    // each document scrolls only as far as its frame's corner needs.
    self.attr("run_js")(
        "var path = [], w = window;"
        "while (w !== w.parent && w.frameElement) { path.unshift(w.frameElement); w = w.parent; }"
        "path.forEach(function (f) {"
        "  var r = f.getBoundingClientRect();"
        "  if (r.top < 0 || r.left < 0)"
        "    f.ownerDocument.defaultView.scrollBy(Math.min(r.left, 0), Math.min(r.top, 0));"
        "});");
}

py::tuple path_parts(py::handle pointer) {
    py::tuple parts = py::reinterpret_steal<py::tuple>(PySequence_Tuple(pointer.ptr()));
    if (!parts) throw py::error_already_set();
    return parts;
}

void walk_frame_path(py::object self, py::handle pointer, py::handle wait_timeout,
                     const std::function<void(py::object)>& act_on, bool displayed, bool enabled) {
    py::tuple parts = path_parts(pointer);
    py::ssize_t left = py::len(parts);
    for (py::handle part : parts) {
        // Frames on the way are waited for as shown; the element at the end
        // as the action needs it (a file input may well be hidden).
        bool last = --left == 0;
        py::object element = self.attr("get_element")(part, last ? displayed : true,
                                                      last ? enabled : false,
                                                      py::arg("wait_timeout") = wait_timeout);
        if (is_frame_element(element)) {
            frame_corner_into_view(self, element);
            self.attr("frame")(element, py::arg("wait_timeout") = wait_timeout);
            continue;
        }
        act_on(element);
        break;
    }
    self.attr("frame")(py::arg("wait_timeout") = wait_timeout);
}

void top_document_after(py::object self, const std::function<void()>& run) {
    try {
        run();
    } catch (py::error_already_set&) {
        std::exception_ptr failure = std::current_exception();
        try {
            self.attr("frame")();
        } catch (py::error_already_set&) {
            // The first error tells what went wrong; this one only follows it.
        }
        std::rethrow_exception(failure);
    }
}

void act_inside_frames(py::object self, py::handle pointer, py::handle wait_timeout, bool displayed,
                       bool enabled, const std::function<void(py::object)>& act_on) {
    top_document_after(self, [&]() {
        walk_frame_path(self, pointer, wait_timeout, act_on, displayed, enabled);
    });
}

py::object new_chain(const Globals& g, py::handle self) {
    return g["ActionChains"](self.attr("_driver"));
}

py::object scroll_of(py::object self, py::object element) {
    return py::cpp_function([self, element]() { return self.attr("scroll")(element); });
}

py::object probe_call(const Globals& g, py::object call, py::object ignored,
                      py::handle wait_timeout, py::object post_call) {
    return g["probe"](call, ignored, py::arg("wait_timeout") = wait_timeout,
                      py::arg("post_call") = post_call);
}

py::tuple interaction_errors(const Globals& g) {
    return py::make_tuple(g["ElementNotInteractableException"],
                          g["ElementClickInterceptedException"]);
}

namespace {

const char* const kNewUrl = "Переход на новый URL ";
const char* const kNewWindow = "Новое окно";

bool is_file_read(py::list read) {
    return tag_is(lower_text(read[0]), "input") && tag_is(lower_text(read[1]), "file");
}

bool is_file_input(const Globals& g, py::handle element) {
    if (!is_web_element(g, element))
        return tag_is(tag_of(element), "input") &&
               tag_is(input_type(element, "get_attribute"), "file");
    return is_file_read(tag_and_attributes(element, {"type"}));
}

py::object handle_set(const Globals& g, py::handle self) {
    return py::module_::import("builtins").attr("set")(self.attr("_driver").attr("window_handles"));
}

// The pointer onto the element at the offset, and a click there.
void click_at_offset(const Globals& g, py::object self, py::object el, py::object dx,
                     py::object dy) {
    entered_frames_into_view(self);
    py::object chain = point_chain(g, self);
    chain.attr("move_to_element_with_offset")(el, dx, dy);
    chain.attr("click")();
    chain.attr("perform")();
}

py::object as_int(py::handle value) {
    py::object whole = py::reinterpret_steal<py::object>(PyNumber_Long(value.ptr()));
    if (!whole) throw py::error_already_set();
    return whole;
}

// The click itself: through the element, or with the pointer at an offset
// from it. The click is made at every attempt, so a frame pointer enters its
// frames again for each one, waits for its parts with the click's own wait
// and tells a file input inside them; the session is back in the top
// document after each attempt, whatever its end.
py::object click_call(const Globals& g, py::object self, py::object el, py::object offset_x,
                      py::object offset_y, py::object wait_timeout) {
    bool at_offset = tessaly::truth(offset_x) || tessaly::truth(offset_y);
    py::object dx = at_offset ? as_int(offset_x) : py::object(py::int_(0));
    py::object dy = at_offset ? as_int(offset_y) : py::object(py::int_(0));
    if (is_frame_pointer(g, el)) {
        return py::cpp_function([g, self, el, at_offset, dx, dy, wait_timeout]() {
            act_inside_frames(self, el, wait_timeout, false, false, [&](py::object inner) {
                if (is_file_input(g, inner)) return;
                if (at_offset)
                    click_at_offset(g, self, inner, dx, dy);
                else
                    inner.attr("click")();
            });
        });
    }
    if (at_offset)
        return py::cpp_function([g, self, el, dx, dy]() { click_at_offset(g, self, el, dx, dy); });
    return py::cpp_function([el]() { return el.attr("click")(); });
}

// One element clicked; a text when the click navigated or opened a window.
py::object click_one(const Globals& g, py::object self, py::object el, py::object url,
                     py::object offset_x, py::object offset_y, py::object wait_timeout) {
    self.attr("focused")(el);
    py::object before = handle_set(g, self);
    py::object call = click_call(g, self, el, offset_x, offset_y, wait_timeout);
    auto clicked = [&]() {
        probe_call(g, call, interaction_errors(g), wait_timeout, scroll_of(self, el));
    };
    // The scroll between attempts may fail inside the pointer's frames.
    if (is_frame_pointer(g, el))
        top_document_after(self, clicked);
    else
        clicked();
    py::object added = handle_set(g, self).attr("__sub__")(before);
    if (!py::str(url).equal(py::str(self.attr("url")))) {
        self.attr("test_status_code")();
        return py::str(kNewUrl) + py::str(self.attr("url"));
    }
    if (tessaly::truth(added)) {
        py::object handle = py::iter(added).attr("__next__")();
        self.attr("_handles").attr("append")(handle);
        self.attr("window")(handle);
        self.attr("test_status_code")();
        return py::str(kNewWindow);
    }
    return py::none();
}

// `no_file_input`: the caller has read the element's tag and type already,
// and the address `known_url` with them.
py::object click(const Globals& g, py::object self, py::object selector, py::object multi_selector,
                 py::object offset_x, py::object offset_y, py::object wait_timeout,
                 bool no_file_input = false, py::object known_url = py::object()) {
    bool multi = tessaly::truth(multi_selector);
    auto search = [&]() -> py::object {
        return find_targets(g, self, selector, multi, false, false, wait_timeout);
    };
    auto act = [&](py::object elements) -> py::object {
        // The address before the clicks: read with the first element's
        // file check where that is a page script, else on its own.
        py::object url = known_url;
        for (py::handle item : elements) {
            py::object el = py::reinterpret_borrow<py::object>(item);
            // A file input is never clicked; behind a frame pointer the click
            // tells it inside the frames.
            bool check = !no_file_input && !is_frame_pointer(g, el);
            if (check && !url && is_web_element(g, el)) {
                TagRead read = tag_attributes_and_url(g, self, el, {"type"});
                url = read.url;
                if (is_file_read(read.read)) continue;
            } else {
                if (!url) url = self.attr("url");
                if (check && is_file_input(g, el)) continue;
            }
            py::object outcome = click_one(g, self, el, url, offset_x, offset_y, wait_timeout);
            if (!outcome.is_none()) return outcome;
        }
        return py::str("");
    };
    return restart_on_stale(g, is_text(selector) && !multi, wait_timeout, search, act);
}

}  // namespace

py::object click_field(const Globals& g, py::object self, py::object el, py::object wait_timeout,
                       py::object url) {
    return click(g, self, std::move(el), py::bool_(false), py::int_(0), py::int_(0),
                 std::move(wait_timeout), true, std::move(url));
}

void add_click_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "click",
        [g](py::object self, py::object selector, py::object multi_selector, py::object offset_x,
            py::object offset_y, py::object wait_timeout) {
            return click(g, self, selector, multi_selector, offset_x, offset_y, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("multi_selector") = false,
        py::arg("offset_x") = 0, py::arg("offset_y") = 0, py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
