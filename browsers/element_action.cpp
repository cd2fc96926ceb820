// What every element action shares: the search of its targets, restarts on
// a replaced element, the walk along a frame path, the chain of mouse moves.
#include <exception>

#include "actions.hpp"

namespace browsers {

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

// The client's attribute atom, as its get_attribute loads it on first use:
// read from the client's element module when it is needed.
py::object attribute_atom(py::handle client) {
    py::object atom = client.attr("getAttribute_js");
    if (atom.is_none()) {
        client.attr("_load_js")();
        atom = client.attr("getAttribute_js");
    }
    return atom;
}

// The client's names the walk along a frame path reads, and the session's
// own for a shadow pointer on the path.
struct FrameClient {
    py::object element_class;
    py::object no_frame;
    py::object shadow_pointer;
    py::object shadow_path;
};

FrameClient frame_client(const Globals& g) {
    return {g["WebElement"], g["NoSuchFrameException"], g["SP"], g["ShadowPath"]};
}

py::tuple parts_of(const FrameClient& client, py::handle pointer) {
    py::tuple parts = py::reinterpret_steal<py::tuple>(PySequence_Tuple(pointer.ptr()));
    if (!parts) throw py::error_already_set();
    py::list out;
    for (py::handle part : parts)
        out.append(is_instance(part, client.shadow_pointer)
                       ? client.shadow_path(py::list(py::reinterpret_borrow<py::object>(part)))
                       : py::reinterpret_borrow<py::object>(part));
    return py::tuple(out);
}

py::list tag_and_attributes_with(py::handle client, py::handle element,
                                 std::initializer_list<const char*> names, const char* tail) {
    py::str head = py::str(
        "/* getAttribute */var get = ({}), el = arguments[0], out = [el.tagName];"
        "for (var i = 1; i < arguments.length; i++) out.push(get(el, arguments[i]));"
        "out.push(el.getRootNode() instanceof ShadowRoot);")
                       .format(attribute_atom(client));
    py::str script = head + py::str(tail) + py::str("return out;");
    py::list args;
    args.append(script);
    args.append(element);
    for (const char* name : names) args.append(py::str(name));
    py::object driver = element.attr("parent");
    return py::list(driver.attr("execute_script")(*args));
}

}  // namespace

// The client's own element class: one whose driver runs the page script.
bool is_web_element(const Globals& g, py::handle obj) { return is_instance(obj, g["WebElement"]); }

py::list tag_and_attributes(const Globals& g, py::handle element,
                            std::initializer_list<const char*> names, const char* tail) {
    return tag_and_attributes_with(g["_webelement"], element, names, tail);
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

namespace {

// `again` runs before each new search; what it finds may be replaced at
// once, which counts as the action's own stale element. `expired` (when
// given) raises in place of the stale error that the last restart met.
py::object restart_loop(const Globals& g, bool restartable, py::handle wait_timeout,
                        const std::function<py::object()>& search,
                        const std::function<py::object(py::object)>& act,
                        const std::function<void()>& again, const std::function<void()>& expired) {
    tessaly::Poll poll(g["time"].attr("monotonic"), wait_seconds(g, wait_timeout));
    py::object stale = g["StaleElementReferenceException"];
    for (bool restarted = false;; restarted = true) {
        try {
            if (restarted && again) again();
        } catch (py::error_already_set& e) {
            if (!e.matches(stale)) throw;
            if (!poll.expired()) continue;
            if (expired) expired();
            throw;
        }
        py::object found = search();
        try {
            return act(found);
        } catch (py::error_already_set& e) {
            if (!restartable || !e.matches(stale)) throw;
            if (restarted && poll.expired()) {
                if (expired) expired();
                throw;
            }
        }
    }
}

// What the driver says of an element it will not let the action use ("element
// not interactable") is told of the selector as the test wrote it: the
// refusal itself, or the time-out or TestError raised over it.
const char* const kNotInteractable = "Элемент с селектором %s найден, но с ним нельзя взаимодействовать";

bool refused_as_not_interactable(const Globals& g, py::error_already_set& e) {
    py::object refusal = g["ElementNotInteractableException"];
    if (e.matches(refusal)) return true;
    if (!e.matches(g["TimeoutException"]) && !e.matches(g["TestError"])) return false;
    py::object under = tessaly::attr_or(e.value(), "__cause__", py::none());
    if (under.is_none()) under = tessaly::attr_or(e.value(), "__context__", py::none());
    return is_instance(under, refusal);
}

py::object naming_refusal(const Globals& g, py::handle selector, const std::function<py::object()>& run) {
    // An element found before is the selector of an action inside another
    // (the click of value input): the outer action names its own selector.
    if (is_web_element(g, selector)) return run();
    try {
        return run();
    } catch (py::error_already_set& e) {
        if (!refused_as_not_interactable(g, e)) throw;
        // The class stays what the action raised: a caller that takes the
        // driver's errors still takes this one.
        const char* kinds[] = {"ElementNotInteractableException", "TimeoutException", "TestError"};
        py::object cls;
        for (const char* kind : kinds)
            if (!cls && e.matches(g[kind])) cls = g[kind];
        raise_args_from(cls, py::make_tuple(fill(kNotInteractable, py::repr(selector))), e);
    }
}

}  // namespace

py::object restart_on_stale(const Globals& g, bool restartable, py::handle wait_timeout,
                            const std::function<py::object()>& search,
                            const std::function<py::object(py::object)>& act) {
    return restart_loop(g, restartable, wait_timeout, search, act, nullptr, nullptr);
}

namespace {

py::object restart_for(const Globals& g, py::object self, py::handle selector, bool one,
                       py::handle wait_timeout, const std::function<py::object()>& search,
                       const std::function<py::object(py::object)>& act,
                       const std::function<void()>& replaced) {
    bool again = found_again(g, selector);
    if (!one && again) {
        auto each = [&](py::object found) -> py::object {
            try {
                return act(std::move(found));
            } catch (py::error_already_set& e) {
                if (!e.matches(g["StaleElementReferenceException"])) throw;
                tessaly::raise_instance(
                    g["ActionError"],
                    fill("Элемент с селектором %s заменён страницей во время действия", py::repr(selector)));
            }
        };
        return restart_loop(g, false, wait_timeout, search, each, nullptr, nullptr);
    }
    return restart_loop(
        g, one && again, wait_timeout, search, act,
        [&]() { find_again(g, self, selector, wait_timeout); },
        [&]() {
            if (replaced) replaced();
            replaced_to_the_end(g, selector);
        });
}

}  // namespace

py::object restart_on_stale(const Globals& g, py::object self, py::handle selector, bool one,
                            py::handle wait_timeout, const std::function<py::object()>& search,
                            const std::function<py::object(py::object)>& act,
                            const std::function<void()>& replaced) {
    return naming_refusal(g, selector, [&]() {
        return restart_for(g, self, selector, one, wait_timeout, search, act, replaced);
    });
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
    return restart_on_stale(g, self, selector, true, wait_timeout, search, run);
}

py::object mouse_gesture(const Globals& g, py::object self, py::handle selector,
                           bool displayed, bool enabled, py::handle wait_timeout,
                           const std::function<void(py::object)>& again,
                           const std::function<void(py::object)>& gesture) {
    auto act = [&](py::object el) {
        if (is_frame_pointer(g, el)) {
            act_inside_frames(g, self, el, wait_timeout, true, false, again);
            return;
        }
        entered_frames_into_view(self);
        gesture(std::move(el));
    };
    return on_element(g, self, selector, displayed, enabled, wait_timeout, act);
}

// Only this document scrolls: a scroll that moved the outer documents too
// would push the frames entered before off the top again.
const char* const kCornerIntoView =
    "var r = arguments[0].getBoundingClientRect();"
    "if (r.top < 0 || r.left < 0) window.scrollBy(Math.min(r.left, 0), Math.min(r.top, 0));";

void frame_corner_into_view(py::object self, py::handle frame_element) {
    self.attr("run_js")(kCornerIntoView, frame_element);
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

namespace {

bool brought_into_view(const FrameClient& client, py::object self, py::handle element) {
    if (!is_instance(element, client.element_class)) {
        if (!is_frame_element(element)) return false;
        frame_corner_into_view(self, element);
        return true;
    }
    // The client's own call: a replaced element is the stale error that a
    // tag read meets, which a restart knows.
    py::object tag = lower_text(element.attr("parent").attr("execute_script")(
        py::str("var t = arguments[0].tagName.toLowerCase();"
                "if (t === 'iframe' || t === 'frame') {{ {} }}"
                "return t;")
            .format(kCornerIntoView),
        element));
    return tag_is(tag, "iframe") || tag_is(tag, "frame");
}

void enter_frame(const FrameClient& client, py::object self, py::handle frame_element,
                 py::handle wait_timeout) {
    try {
        self.attr("_driver").attr("switch_to").attr("frame")(frame_element);
        return;
    } catch (py::error_already_set& e) {
        if (!e.matches(client.no_frame)) throw;
    }
    self.attr("frame")(frame_element, py::arg("wait_timeout") = wait_timeout);
}

}  // namespace

bool frame_brought_into_view(const Globals& g, py::object self, py::handle element) {
    return brought_into_view(frame_client(g), self, element);
}

void enter_found_frame(const Globals& g, py::object self, py::handle frame_element,
                       py::handle wait_timeout) {
    enter_frame(frame_client(g), self, frame_element, wait_timeout);
}

py::tuple path_parts(const Globals& g, py::handle pointer) { return parts_of(frame_client(g), pointer); }

namespace {

void walk_path(const FrameClient& client, py::object self, py::handle pointer,
               py::handle wait_timeout, const std::function<void(py::object)>& act_on,
               bool displayed, bool enabled) {
    py::tuple parts = parts_of(client, pointer);
    py::ssize_t left = py::len(parts);
    for (py::handle part : parts) {
        // Frames on the way are waited for as shown; the element at the end
        // as the action needs it (a file input may well be hidden).
        bool last = --left == 0;
        py::object element = self.attr("get_element")(part, last ? displayed : true,
                                                      last ? enabled : false,
                                                      py::arg("wait_timeout") = wait_timeout);
        if (brought_into_view(client, self, element)) {
            enter_frame(client, self, element, wait_timeout);
            continue;
        }
        act_on(element);
        break;
    }
    self.attr("frame")(py::arg("wait_timeout") = wait_timeout);
}

void act_inside(const FrameClient& client, py::object self, py::handle pointer,
                py::handle wait_timeout, bool displayed, bool enabled,
                const std::function<void(py::object)>& act_on) {
    top_document_after(self, [&]() {
        walk_path(client, self, pointer, wait_timeout, act_on, displayed, enabled);
    });
}

}  // namespace

void walk_frame_path(const Globals& g, py::object self, py::handle pointer, py::handle wait_timeout,
                     const std::function<void(py::object)>& act_on, bool displayed, bool enabled) {
    walk_path(frame_client(g), self, pointer, wait_timeout, act_on, displayed, enabled);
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

void act_inside_frames(const Globals& g, py::object self, py::handle pointer,
                       py::handle wait_timeout, bool displayed, bool enabled,
                       const std::function<void(py::object)>& act_on) {
    act_inside(frame_client(g), self, pointer, wait_timeout, displayed, enabled, act_on);
}

void inside_frames_of(const Globals& g, py::object self, py::handle pointer, py::handle wait_timeout,
                      const std::function<void(py::object)>& at_end) {
    FrameClient client = frame_client(g);
    top_document_after(self, [&]() {
        py::tuple parts = parts_of(client, pointer);
        py::ssize_t n = py::len(parts);
        // A path of nothing names nothing to search.
        if (n == 0) raise_args(g["SelectorError"], py::make_tuple(py::list(parts)));
        py::object end = parts[n - 1];
        for (py::ssize_t i = 0; i + 1 < n; ++i) {
            py::object element = self.attr("get_element")(parts[i], true, false,
                                                          py::arg("wait_timeout") = wait_timeout);
            if (brought_into_view(client, self, element)) {
                enter_frame(client, self, element, wait_timeout);
                continue;
            }
            end = element;
            break;
        }
        at_end(end);
        self.attr("frame")(py::arg("wait_timeout") = wait_timeout);
    });
}

py::object new_chain(const Globals& g, py::handle self) {
    return g["ActionChains"](self.attr("_driver"));
}

namespace {

// held: (session, element, wait).
py::object scroll_held(py::tuple held) {
    return held[0].attr("scroll")(held[1], py::arg("wait_timeout") = held[2]);
}

}  // namespace

py::object scroll_of(py::object self, py::object element, py::handle wait_timeout) {
    return held_call(&scroll_held, py::make_tuple(self, element, wait_timeout));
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

}  // namespace browsers
