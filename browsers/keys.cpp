// Keys: a named key, a combination given as a list or tuple, or plain text,
// sent to each target in one typing call, retried while the target refuses.
// An element inside a shadow tree that has the focus takes them as key
// actions: the driver's element typing blurs the document's focused element
// when it is not the target, and there that is the shadow host, so the
// field would lose the focus (an inline editor saves and goes) first.
#include <vector>

#include "actions.hpp"

namespace browsers {

namespace {

// The code text of the key constant that `name` names after upper-casing,
// or an empty object when it names none.
py::object key_constant(const Globals& g, py::handle name) {
    py::object upper = py::reinterpret_borrow<py::object>(name).attr("upper")();
    if (!PyUnicode_Check(upper.ptr())) return py::object();
    py::object value = tessaly::attr_or(g["Keys"], upper, py::none());
    if (!PyUnicode_Check(value.ptr())) return py::object();
    return value;
}

// The values of ShadowFocus, in order.
const char* const kShadowFocus =
    "var e = arguments[0];"
    "if (!(e.getRootNode() instanceof ShadowRoot)) return 0;"
    "var a = document.activeElement;"
    "while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;"
    "return a === e ? 2 : a && e.isContentEditable && a.contains(e) ? 3 : 1;";

// The modifiers the typing holds: shift, control, alt, meta and their
// right-hand forms.
bool is_modifier(Py_UCS4 c) {
    return c == 0xE008 || c == 0xE009 || c == 0xE00A || c == 0xE03D || (c >= 0xE050 && c <= 0xE053);
}

const Py_UCS4 kNull = 0xE000;
const Py_UCS4 kShift = 0xE008, kRightShift = 0xE050;

// A character typed with shift on the US layout, as the driver's element
// typing presses shift for it.
bool is_shifted(Py_UCS4 c) {
    if (c >= 'A' && c <= 'Z') return true;
    for (const char* s = "~!@#$%^&*()_+{}|:\"<>?"; *s; ++s)
        if (c == static_cast<Py_UCS4>(*s)) return true;
    return false;
}

}  // namespace

ShadowFocus shadow_focus_of(py::object self, py::handle el) {
    py::object where = self.attr("_driver").attr("execute_script")(kShadowFocus, el);
    for (ShadowFocus known : {ShadowFocus::inside_focused, ShadowFocus::focused, ShadowFocus::unfocused})
        if (where.equal(py::int_(static_cast<int>(known)))) return known;
    return ShadowFocus::light;
}

bool focused_in_shadow_tree(py::object self, py::handle el) {
    ShadowFocus where = shadow_focus_of(self, el);
    return where == ShadowFocus::focused || where == ShadowFocus::inside_focused;
}

py::str key_text(const Globals& g, py::handle key) {
    if (is_list_or_tuple(key)) {
        py::list parts;
        for (py::handle item : key) {
            py::object code = key_constant(g, item);
            parts.append(code ? code : py::reinterpret_borrow<py::object>(item));
        }
        return py::str("").attr("join")(parts);
    }
    py::str text = py::str(key);
    if (py::len(text) > 1) {
        py::object code = key_constant(g, text);
        if (code) return py::str(code);
    }
    return text;
}

namespace {

// The text the element typing types for `text` (a list of texts too),
// joined as it joins it: what it refuses is refused the same way.
py::str typed_characters(const Globals& g, py::handle text) {
    if (PyUnicode_Check(text.ptr())) return py::reinterpret_borrow<py::str>(text);
    return py::str("").attr("join")(g["keys_to_typing"](py::make_tuple(text)));
}

}  // namespace

void type_keys_to_focused(const Globals& g, py::object self, py::handle given) {
    py::str text = typed_characters(g, given);
    if (!tessaly::truth(text)) return;
    // A modifier is held from its first appearance to its second, to NULL
    // or to the end, as the driver's element typing holds it; every other
    // character is pressed and let go, a shifted one inside a press of
    // shift unless shift is held.
    py::object chain = new_chain(g, self);
    std::vector<py::object> held;
    py::object shift_key = py::reinterpret_steal<py::object>(PyUnicode_FromOrdinal(kShift));
    if (!shift_key) throw py::error_already_set();
    auto holds_shift = [&]() {
        for (const py::object& key : held) {
            Py_UCS4 k = PyUnicode_READ_CHAR(key.ptr(), 0);
            if (k == kShift || k == kRightShift) return true;
        }
        return false;
    };
    auto let_go = [&]() {
        for (auto it = held.rbegin(); it != held.rend(); ++it) chain.attr("key_up")(*it);
        held.clear();
    };
    for (py::handle item : py::iter(text)) {
        py::object ch = py::reinterpret_borrow<py::object>(item);
        Py_UCS4 c = PyUnicode_READ_CHAR(ch.ptr(), 0);
        if (c == kNull) {
            let_go();
        } else if (is_modifier(c)) {
            auto it = held.begin();
            while (it != held.end() && !it->equal(ch)) ++it;
            if (it == held.end()) {
                chain.attr("key_down")(ch);
                held.push_back(ch);
            } else {
                chain.attr("key_up")(ch);
                held.erase(it);
            }
        } else {
            bool shift = is_shifted(c) && !holds_shift();
            if (shift) chain.attr("key_down")(shift_key);
            chain.attr("key_down")(ch);
            chain.attr("key_up")(ch);
            if (shift) chain.attr("key_up")(shift_key);
        }
    }
    let_go();
    chain.attr("perform")();
}

namespace {

// held: (element, text).
py::object type_held(py::tuple held) { return held[0].attr("send_keys")(held[1]); }

}  // namespace

py::object typing_of(py::object el, py::object text) {
    return held_call(&type_held, py::make_tuple(el, text));
}

void send_keys_to(const Globals& g, py::object self, py::object el, py::str text, bool light) {
    if (!light && is_web_element(g, el) && focused_in_shadow_tree(self, el)) {
        type_keys_to_focused(g, self, text);
        return;
    }
    py::object send = typing_of(el, text);
    // The typing retries within the configured wait, whatever the search waited.
    probe_call(g, send, interaction_errors(g), py::none(), scroll_of(self, el));
}

void after_dialog(const Globals& g, py::object self, py::error_already_set& met, py::handle text) {
    // Each key down may have opened one more (a shift pressed for a shifted
    // character too); each read after the first refusal meets the next.
    Py_ssize_t at_most = 2 * static_cast<Py_ssize_t>(py::len(text)) + 2;
    for (Py_ssize_t i = 0; i < at_most; ++i) {
        try {
            // An accessor reads the attribute only when made an object.
            static_cast<void>(py::object(self.attr("_driver").attr("title")));
            break;
        } catch (py::error_already_set& e) {
            if (!e.matches(g["WebDriverException"])) throw;
            if (!e.matches(g["UnexpectedAlertPresentException"])) break;
        }
    }
    throw std::move(met);
}

void no_dialog_open(const Globals& g, py::object self, py::handle text) {
    // Any command meets a dialog that the keys opened: the driver refuses it
    // naming the dialog, which the next action would meet instead. Only that
    // refusal counts here (the keys may have closed the window).
    try {
        static_cast<void>(py::object(self.attr("_driver").attr("title")));
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"])) after_dialog(g, self, e, text);
        if (!e.matches(g["WebDriverException"])) throw;
    }
}

namespace {

// The page read's failure for a dialog, raised while handling the driver's
// refusal.
bool way_back_met_dialog(const Globals& g, py::error_already_set& e) {
    if (!e.matches(g["FatalError"])) return false;
    py::object cause = tessaly::attr_or(e.value(), "__context__", py::none());
    return tessaly::is_instance(cause, g["UnexpectedAlertPresentException"]);
}

void back_to_top(const Globals& g, py::object self) {
    try {
        self.attr("_driver").attr("switch_to").attr("default_content")();
    } catch (py::error_already_set& e) {
        if (!e.matches(g["WebDriverException"])) throw;
    }
}

py::object set_key(const Globals& g, py::object self, py::object selector, py::object key,
                   py::object multi_selector, py::object wait_timeout) {
    bool multi = tessaly::truth(multi_selector);
    py::str text;
    auto search = [&]() -> py::object {
        text = key_text(g, key);  // a bad key ends the action before any search
        return find_targets(g, self, selector, multi, false, false, wait_timeout);
    };
    auto act = [&](py::object targets) -> py::object {
        for (py::handle item : targets)
            send_keys_to(g, self, py::reinterpret_borrow<py::object>(item), text, false);
        return py::none();
    };
    try {
        restart_on_stale(g, self, selector, !multi, wait_timeout, search, act);
    } catch (py::error_already_set& e) {
        // A dialog that the keys for one target opened refuses the next.
        if (e.matches(g["UnexpectedAlertPresentException"])) after_dialog(g, self, e, text);
        // A frame pointer's way back met the dialog its keys opened in the
        // frame: the rest are let go too, and the session is in the top
        // document again.
        if (way_back_met_dialog(g, e)) {
            try {
                after_dialog(g, self, e, text);
            } catch (py::error_already_set&) {
                back_to_top(g, self);
                throw;
            }
        }
        throw;
    }
    no_dialog_open(g, self, text);
    return py::none();
}

}  // namespace

void add_keys_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "set_key",
        [g](py::object self, py::object selector, py::object key, py::object multi_selector,
            py::object wait_timeout) {
            return set_key(g, self, selector, key, multi_selector, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("key"), py::arg("multi_selector") = false,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
