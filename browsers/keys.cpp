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

// The value of ShadowFocus, then whether the driver's element typing
// would refuse the element: a disabled control (inside the focused
// editable element, whose key actions would type beside it).
const char* const kShadowFocus =
    "var e = arguments[0];"
    "if (!(e.getRootNode() instanceof ShadowRoot)) return [0, false];"
    "var a = document.activeElement;"
    "while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;"
    "var refused = false;"
    "try { refused = e.matches(':disabled'); } catch (x) {}"
    "return [a === e ? 2 : a && e.isContentEditable && a.contains(e) ? 3 : 1, refused];";

struct FocusRead {
    ShadowFocus where;
    bool refused;
};

FocusRead focus_read(py::object self, py::handle el) {
    py::list read = py::list(self.attr("_driver").attr("execute_script")(kShadowFocus, el));
    py::object where = read[0];
    FocusRead out{ShadowFocus::light, tessaly::truth(read[1])};
    for (ShadowFocus known : {ShadowFocus::inside_focused, ShadowFocus::focused, ShadowFocus::unfocused})
        if (where.equal(py::int_(static_cast<int>(known)))) out.where = known;
    return out;
}

bool takes_key_actions(ShadowFocus where) {
    return where == ShadowFocus::focused || where == ShadowFocus::inside_focused;
}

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

ShadowFocus shadow_focus_of(py::object self, py::handle el) { return focus_read(self, el).where; }

bool focused_in_shadow_tree(py::object self, py::handle el) {
    return takes_key_actions(shadow_focus_of(self, el));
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

namespace {

// One try of the keys to a focused element in a shadow tree: refused as the
// driver's element typing refuses the element, else key actions; an element
// that has lost the focus since takes the element typing. The first try
// goes by the read made before it. held: (module, session, element, text,
// a cell with that read's focus and refusal, None once used).
py::object focused_keys_once(py::tuple held) {
    Globals g = Globals::of(held[0]);
    py::object self = held[1], el = held[2], text = held[3];
    py::list cell = held[4];
    FocusRead read{ShadowFocus::focused, false};
    if (cell[0].is_none()) {
        read = focus_read(self, el);
    } else {
        read = {static_cast<ShadowFocus>(cell[0].cast<int>()), tessaly::truth(cell[1])};
        cell[0] = py::none();
    }
    if (!takes_key_actions(read.where)) return el.attr("send_keys")(text);
    if (read.refused)
        raise_args(g["ElementNotInteractableException"], py::make_tuple("element not interactable"));
    type_keys_to_focused(g, self, text);
    return py::none();
}

}  // namespace

void send_keys_to(const Globals& g, py::object self, py::object el, py::str text, bool light) {
    py::object send;
    if (!light && is_web_element(g, el)) {
        FocusRead read = focus_read(self, el);
        if (takes_key_actions(read.where)) {
            py::list cell;
            cell.append(py::int_(static_cast<int>(read.where)));
            cell.append(py::bool_(read.refused));
            send = held_call(&focused_keys_once, py::make_tuple(g.module(), self, el, text, cell));
        }
    }
    if (!send) send = typing_of(el, text);
    // The typing retries within the configured wait, whatever the search
    // waited; the key actions retry as it does.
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

bool path_of_texts(const Globals& g, py::handle pointer) {
    for (py::handle part : path_parts(g, pointer))
        if (!PyUnicode_Check(part.ptr())) return false;
    return true;
}

py::object set_key(const Globals& g, py::object self, py::object selector, py::object key,
                   py::object multi_selector, py::object wait_timeout) {
    bool multi = tessaly::truth(multi_selector);
    py::str text;
    auto search = [&]() -> py::object {
        text = key_text(g, key);  // a bad key ends the action before any search
        return find_targets(g, self, selector, multi, false, false, wait_timeout);
    };
    // What a text finds lies in the light DOM: the document's own search
    // never enters a shadow tree, so its keys need no look at the focus.
    bool light = PyUnicode_Check(selector.ptr());
    auto act = [&](py::object targets) -> py::object {
        for (py::handle item : targets) {
            py::object target = py::reinterpret_borrow<py::object>(item);
            // A frame pointer whose path may lead into a shadow tree is walked,
            // so that its element takes the keys as one found in the frame
            // would; a path of texts types through the pointer itself.
            if (is_frame_pointer(g, target) && !path_of_texts(g, target)) {
                act_inside_frames(g, self, target, wait_timeout, false, false,
                                  [&](py::object inner) { send_keys_to(g, self, inner, text, false); });
                continue;
            }
            send_keys_to(g, self, target, text, light);
        }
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
