// Value input: typing into text fields and editable elements (replacing
// their text or adding to it, optionally one character at a time),
// choosing options of single and multiple selects by position, value or
// visible text, and giving file inputs a path; then, if asked, a key on
// each element.
#include <optional>
#include <string>

#include "actions.hpp"

namespace browsers {

namespace {

const char* const kNoOption = "Не найден элемент select со значением или текстом ";
// The client's refusals of a choice (a disabled option, no option of that
// value or position), told of the select as the test names it.
const char* const kDisabledOption = "В элементе select с селектором %s вариант %s отключён: его нельзя выбрать";
const char* const kNoOptionOfValue = "В элементе select с селектором %s нет варианта со значением %s";
const char* const kNoOptionAt = "В элементе select с селектором %s нет варианта с номером %s";
const char* const kSetValue = "arguments[0].value = arguments[1]";
// An editable element takes a long text where the keys put the selection,
// as typing would insert it (an editor hears it as input).
const char* const kInsertText =
    "if (!document.execCommand('insertText', false, arguments[1]))"
    " arguments[0].textContent = arguments[1];";
// What a check that ran out says; what the field holds follows where it can
// be read (kFieldValue).
const char* const kNotTyped = "В поле %s нет введённого текста %s";
const char* const kNotEmptied = "Поле %s не пусто";
const char* const kFieldValue = ": его значение %s";
const char* const kTakesNoText = "В элемент %s нельзя ввести текст: это %s";
const Py_ssize_t kLongestTyped = 100;

struct Input {
    py::object selector;
    py::object data;
    bool multi;
    py::object clear;
    py::object timeout;  // the resolved wait, given to every call that waits
    py::object delay;
    py::object key;
    // Set in the one repeated pass that waits for a missing option: there a
    // missing option is final. A flag, because the browser reports its
    // implicit wait in whole milliseconds and a tiny wait would read as 0.
    bool repeated;
    // The element at which a repeated pass starts: the ones before it were
    // handled by the first pass and are not typed into or keyed again.
    Py_ssize_t start_at;
    // The element lies in a shadow tree, where the page's focused element
    // is its host: the client's typing would blur the host first, and the
    // field with it, losing the selection that the clearing made (or the
    // field itself, where the page saves and removes it on blur). Its keys
    // go as key actions once it has the focus.
    bool shadowed = false;
    // The field holds lines (a text area, an editable element): "END" moves
    // the caret to the end of the line it is on, not of the text.
    bool lines = false;
    // An editable element (contenteditable), whose text holds the data: it
    // has no value.
    bool editable = false;
    // Adding to a field (clear false): what each field held before the first
    // keys went in, by its place among the matches. A start made again after
    // the page replaced the field types only the part not yet in it.
    py::dict held_before = py::dict();
    Py_ssize_t position = 0;  // of the element being handled
};

bool is_int(py::handle value) { return PyLong_Check(value.ptr()); }

bool below(py::handle value, Py_ssize_t limit) {
    bool r = tessaly::compare(value, py::int_(limit), Py_LT);
    return r == 1;
}

// A stopped worker waits no longer: its next key meets the closed session.
void pause_before(const Globals& g, const Input& in) {
    if (tessaly::truth(in.delay)) tessaly::sleep_unless_stopped(abs_or_default(in.delay, py::int_(0)));
}

[[noreturn]] void raise_test_error(const Globals& g, py::handle message) {
    tessaly::raise_instance(g["TestError"], message);
}

py::object set_data_pass(const Globals& g, py::object self, Input in);

// The options whose value is the text, found with the text quoted as an
// XPath literal: any quotes in a value stay part of the value.
py::list options_of_value(const Globals& g, py::handle el, py::handle text) {
    py::str xpath = py::str(".//option[@value=") + xpath_literal(text) + py::str("]");
    return py::list(el.attr("find_elements")(g["By"].attr("XPATH"), xpath));
}

[[noreturn]] void refuse_option(const Globals& g, const char* text, const Input& in, py::handle item) {
    raise_test_error(g, tessaly::format(text, py::make_tuple(py::repr(in.selector), py::repr(item))));
}

// A choice of the client's Select: the option it refuses as disabled is
// told in the system's words.
void choosing(const Globals& g, const Input& in, py::handle item, const std::function<void()>& choice) {
    try {
        choice();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_NotImplementedError)) throw;
        refuse_option(g, kDisabledOption, in, item);
    }
}

// The option at a position; a negative one is none the client finds.
void choose_by_index(const Globals& g, py::object select, const Input& in, py::handle index) {
    choosing(g, in, index, [&]() {
        try {
            select.attr("select_by_index")(index);
        } catch (py::error_already_set& e) {
            if (!e.matches(g["NoSuchElementException"])) throw;
            refuse_option(g, kNoOptionAt, in, index);
        }
    });
}

// Chooses the options of that value as the client's Select does (the first
// for a single select, every one for a multiple select), without the
// client's own look-up, whose selector breaks on a value that holds both
// kinds of quotes.
void choose_by_value(const Globals& g, py::object select, const Input& in, py::list options,
                     py::handle text) {
    if (py::len(options) == 0) refuse_option(g, kNoOptionOfValue, in, text);
    bool multiple = tessaly::truth(select.attr("is_multiple"));
    for (py::handle option : py::iter(options)) {
        if (!tessaly::truth(option.attr("is_selected")())) {
            // A click on a disabled option changes nothing: refused as the
            // client refuses it, never passed over as chosen.
            if (!tessaly::truth(option.attr("is_enabled")())) refuse_option(g, kDisabledOption, in, text);
            option.attr("click")();
        }
        if (!multiple) return;
    }
}

// The one repeated pass: every element look-up of the browser waits up to
// half the wait for its match, and the implicit wait is 0 again afterwards.
void repeat_for_option(const Globals& g, py::object self, const Input& in, Py_ssize_t position) {
    py::object driver = self.attr("_driver");
    Input again = in;
    again.repeated = true;
    again.start_at = position;
    driver.attr("implicitly_wait")(in.timeout.attr("__truediv__")(2));
    try {
        set_data_pass(g, self, again);
    } catch (...) {
        // The pass's own error is the one that leaves.
        tessaly::keep_first_error([&] { driver.attr("implicitly_wait")(0); });
        throw;
    }
    driver.attr("implicitly_wait")(0);
}

// True when the element is done and gets no key (a multiple select given a
// collection). `needs_repeat` is set when the first pass found no option.
bool choose(const Globals& g, py::object self, py::object el, Input& in, bool& needs_repeat) {
    self.attr("focused")(el);
    py::object select = g["Select"](el);
    if (tessaly::truth(select.attr("is_multiple"))) {
        if (tessaly::truth(in.clear)) select.attr("deselect_all")();
        if (tessaly::truth(g["is_collect"](in.data))) {
            for (py::handle item : in.data) {
                pause_before(g, in);
                if (is_int(item) && below(item, py::len(select.attr("options"))))
                    choose_by_index(g, select, in, item);
                else
                    choose_by_value(g, select, in, options_of_value(g, el, py::str(item)), py::str(item));
            }
            return true;
        }
    }
    pause_before(g, in);
    if (is_int(in.data) && below(in.data, py::len(select.attr("options")))) {
        choose_by_index(g, select, in, in.data);
        return false;
    }
    in.data = py::str(in.data);
    py::list options = options_of_value(g, el, in.data);
    if (py::len(options) > 0) {
        choose_by_value(g, select, in, options, in.data);
        return false;
    }
    try {
        choosing(g, in, in.data, [&]() { select.attr("select_by_visible_text")(in.data); });
    } catch (py::error_already_set& e) {
        if (!e.matches(g["NoSuchElementException"])) throw;
        if (in.repeated) raise_test_error(g, py::str(kNoOption) + py::str(in.data));
        needs_repeat = true;
    }
    return false;
}

// What the field holds: its value, or an editable element's text as it
// shows it (the spaces the browser keeps as no-break spaces read as spaces).
py::object held_text(py::handle el, bool editable) {
    if (!editable) return el.attr("get_attribute")("value");
    py::object text = el.attr("get_property")("innerText");
    if (!PyUnicode_Check(text.ptr())) return text;
    return text.attr("replace")(py::str("\u00a0"), py::str(" "));
}

// The wait's check that the field holds the text (the whole text looked
// for anywhere in it, so white space typed at its ends counts), or is
// empty for an empty text. A read the driver refuses counts as not yet,
// except for an open dialog (the typing opened it) and a field the page
// replaced: the wait would only pass its whole time without the field, and
// a replaced one starts the input over on the field the page has now.
// held: (module, element, text, editable).
py::object text_in_field(py::tuple held, py::object) {
    Globals g = Globals::of(held[0]);
    py::object el = held[1], text = held[2];
    py::object value;
    try {
        value = held_text(el, tessaly::truth(held[3]));
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"]) ||
            e.matches(g["StaleElementReferenceException"]) || !e.matches(g["WebDriverException"]))
            throw;
        return py::bool_(false);
    }
    if (value.is_none()) value = py::str("");
    if (tessaly::truth(text)) return py::bool_(tessaly::contains(value, text));
    return py::bool_(!tessaly::truth(value.attr("strip")()));
}

py::object text_arrived(const Globals& g, py::object el, py::object text, bool editable) {
    return held_predicate(&text_in_field, py::make_tuple(g.module(), el, text, py::bool_(editable)));
}

// What a check that ran out says of the field, without what it holds.
py::str not_arrived_text(const Input& in) {
    py::object where = py::repr(in.selector);
    if (!tessaly::truth(in.data)) return tessaly::format(kNotEmptied, py::make_tuple(where));
    return tessaly::format(kNotTyped, py::make_tuple(where, py::repr(in.data)));
}

// The check's time-out says what the field holds instead of the text, or,
// where the driver cannot read it, why; a field the page replaced has
// nothing to tell.
[[noreturn]] void value_not_arrived(const Globals& g, const Input& in, py::handle el,
                                    py::error_already_set& timeout) {
    py::str text = not_arrived_text(in);
    try {
        text = text + fill(kFieldValue, py::repr(held_text(el, in.editable)));
    } catch (py::error_already_set& e) {
        if (!e.matches(g["WebDriverException"])) throw;
        no_dialog_ridden_out(g, e);
        if (!e.matches(g["StaleElementReferenceException"]))
            text = text + fill(kFieldValue, py::str("не прочитать: ") + tessaly::error_cause(e.value()));
    }
    raise_args_from(g["TimeoutException"], py::make_tuple(text), timeout);
}

// The keys pressed before the text: the select-all combination, so that the
// text replaces what is there, or END, so that it is added at the end.
py::list first_keys(const Globals& g, const Input& in) {
    py::list keys;
    if (!tessaly::truth(in.clear)) {
        keys.append(py::str("END"));
        return keys;
    }
    bool mac = py::str(g["get_platform"]()).equal(py::str("mac-x64"));
    keys.append(py::str(mac ? "COMMAND" : "CONTROL"));
    keys.append(py::str("A"));
    return keys;
}

// A short text without pauses goes in one typing call with the first keys,
// retried while the field refuses as those keys alone are: the page gets
// the keys of the two calls, the modifier let go before the text (NULL) as
// at the end of a call.
bool type_at_once(const Globals& g, py::object self, py::object el, const Input& in) {
    // A field in a shadow tree takes its text through the focused element:
    // the driver's focus on the field loses the select-all there.
    if (in.shadowed || tessaly::truth(in.delay) || !PyUnicode_Check(in.data.ptr()) ||
        static_cast<Py_ssize_t>(py::len(in.data)) > kLongestTyped)
        return false;
    py::object keys = g["Keys"];
    py::str text("");
    for (py::handle name : first_keys(g, in))
        text = text + (py::len(name) > 1 ? py::str(keys.attr(name)) : py::str(name));
    text = text + py::str(keys.attr("NULL")) + py::str(in.data);
    py::object send = typing_of(el, text);
    probe_call(g, send, interaction_errors(g), py::none(), scroll_of(self, el));
    return true;
}

// Text added to a text area or an editable element goes after its last
// line, wherever the click put the caret; "END" then keeps it there.
const char* const kCaretAtEnd = "var e = arguments[0]; e.setSelectionRange(e.value.length, e.value.length);";
const char* const kCaretAtEditableEnd =
    "var e = arguments[0], r = document.createRange(), s = window.getSelection();"
    "r.selectNodeContents(e); r.collapse(false); s.removeAllRanges(); s.addRange(r);";

py::object text_or_empty(py::object text) {
    return PyUnicode_Check(text.ptr()) ? text : py::str("");
}

// The text still to go in when adding to a field: all of it at the first
// start (what the field holds is kept for later starts); after the page
// replaced the field, what follows the part of the text the field took
// before (its old text and that part kept), nothing where its old text is
// followed by anything else. A field that lost its old text gets the whole
// text.
py::object still_to_type(py::handle el, Input& in) {
    py::int_ place(in.position);
    if (!in.held_before.contains(place)) {
        in.held_before[place] = text_or_empty(held_text(el, in.editable));
        return in.data;
    }
    py::str before(in.held_before[place]);
    py::object now = text_or_empty(held_text(el, in.editable));
    if (!tessaly::truth(now.attr("startswith")(before))) return in.data;
    py::object typed = now[py::slice(py::int_(py::len(before)), py::none(), py::none())];
    // The keys went in and the page made text of its own of them (a mask):
    // typing them again would add them twice; the check judges the field.
    if (!tessaly::truth(in.data.attr("startswith")(typed))) return py::str("");
    return in.data[py::slice(py::int_(py::len(typed)), py::none(), py::none())];
}

// `url`: the address before the click, read with the field's tag (or an
// empty object: the click reads it).
void type_text(const Globals& g, py::object self, py::object el, Input& in, py::object url) {
    // Never a file input here: put_value has read the tag and type.
    click_field(g, self, el, in.timeout, std::move(url));
    if (in.lines && !tessaly::truth(in.clear))
        self.attr("run_js")(in.editable ? kCaretAtEditableEnd : kCaretAtEnd, el);
    Input typing = in;
    if (!tessaly::truth(in.clear)) typing.data = still_to_type(el, in);
    try {
        if (!type_at_once(g, self, el, typing)) {
            py::list keys = first_keys(g, in);
            send_keys_to(g, self, el,
                         key_text(g, py::len(keys) == 1 ? py::object(keys[0]) : py::object(keys)),
                         !in.shadowed);
            if (tessaly::truth(in.delay)) {
                for (py::handle ch : typing.data) {
                    pause_before(g, in);
                    py::object chain = new_chain(g, self);
                    chain.attr("send_keys")(ch);
                    chain.attr("perform")();
                }
            } else if (static_cast<Py_ssize_t>(py::len(typing.data)) <= kLongestTyped) {
                if (in.shadowed) {
                    type_keys_to_focused(g, self, typing.data);
                } else {
                    el.attr("send_keys")(typing.data);
                }
            } else {
                self.attr("run_js")(in.editable ? kInsertText : kSetValue, el, typing.data);
            }
        }
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"])) after_dialog(g, self, e, in.data);
        if (!e.matches(g["ElementNotInteractableException"])) throw;
        raise_args_from(g["TestError"], py::make_tuple(tessaly::error_message(e.value())), e);
    }
    try {
        make_wait(g, self.attr("_driver"), in.timeout)
            .attr("until")(text_arrived(g, el, in.data, in.editable));
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"])) after_dialog(g, self, e, in.data);
        if (!e.matches(g["TimeoutException"])) throw;
        value_not_arrived(g, in, el, e);
    }
}

// The maximum length as the browser reads the attribute: leading white
// space, an optional sign, the leading digits; anything after them is
// ignored. No digits or a negative number: no maximum (nullopt).
std::optional<std::string> maximum_length(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\n\f\r");
    if (i == std::string::npos) return std::nullopt;
    bool negative = text[i] == '-';
    if (negative || text[i] == '+') ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == i) return std::nullopt;
    std::string digits = text.substr(i, end - i);
    if (negative && digits.find_first_not_of('0') != std::string::npos) return std::nullopt;
    return digits;
}

// A field's maximum length (its attribute's value) cuts the text.
void cut_to_maxlength(py::handle maxlength, Input& in) {
    if (!PyUnicode_Check(maxlength.ptr())) return;
    std::optional<std::string> digits = maximum_length(py::cast<std::string>(maxlength));
    if (!digits) return;
    py::object n = py::int_(py::str(*digits));
    in.data = in.data[py::slice(py::none(), n, py::none())];
}

bool put_value(const Globals& g, py::object self, py::object el, Input& in);

// The key pressed after the input, as KEY presses it; the element's tree
// is known already for the client's element.
void press_key(const Globals& g, py::object self, py::object el, const Input& in, bool web) {
    py::str text = key_text(g, in.key);
    try {
        send_keys_to(g, self, el, text, web && !in.shadowed);
    } catch (py::error_already_set& e) {
        if (e.matches(g["UnexpectedAlertPresentException"])) after_dialog(g, self, e, text);
        throw;
    }
    no_dialog_open(g, self, text);
}

// A control that takes no text (a checkbox, a radio button, a button) is
// refused before any key reaches it: the keys would act on it instead.
void refuse_without_text(const Globals& g, const Input& in, py::handle tag, py::handle type) {
    py::object kind;
    if (tag_is(tag, "button")) {
        kind = py::str("элемент button");
    } else if (tag_is(tag, "input")) {
        for (const char* untyped : {"checkbox", "radio", "button", "submit", "reset", "image"})
            if (tag_is(type, untyped)) kind = py::str("input-элемент с типом ") + py::str(untyped);
    }
    if (!kind) return;
    tessaly::raise_instance(g["SelectorError"],
                            tessaly::format(kTakesNoText, py::make_tuple(py::repr(in.selector), kind)));
}

// Fields whose value the browser keeps in a form of its own, each with the
// form a tester writes it in. Their keys go to the parts the browser draws
// (a date's segments, a colour picker), so they take the value as a page
// script sets it, with the events a user's edit sends.
struct ValueForm {
    const char* type;
    const char* form;
};
const ValueForm kValueForms[] = {
    {"date", "ГГГГ-ММ-ДД, например 2024-01-15"},
    {"time", "ЧЧ:ММ или ЧЧ:ММ:СС, например 14:34"},
    {"datetime-local", "ГГГГ-ММ-ДДTЧЧ:ММ, например 2024-01-15T14:34"},
    {"month", "ГГГГ-ММ, например 2024-01"},
    {"week", "ГГГГ-WНН, например 2019-W45"},
    {"color", "#rrggbb, например #aaaaaa"},
    {"range", nullptr},  // its form names the field's limits and step
};
const char* const kNotInForm = "Поле %s типа %s не принимает %s: его значение пишется в виде %s";

const ValueForm* value_form(py::handle tag, py::handle type) {
    if (!tag_is(tag, "input")) return nullptr;
    for (const ValueForm& f : kValueForms)
        if (tag_is(type, f.type)) return &f;
    return nullptr;
}

// The field takes the text where the browser keeps it as it is (a colour
// in any case, a range's number, a date or time in the browser's own form,
// which it may write shorter); otherwise its old value is put back. A date
// or time marked read only keeps its value, as it does for a user (a range
// and a colour take no such mark). The events go only where the value
// changed, as a user's edit sends them. The result: the value kept, for
// the check that the field holds it; the limits of a refused form; or
// "gone": the focus made the page replace the field.
const char* const kSetInForm =
    "var e = arguments[0], t = arguments[1], kind = arguments[2];"
    "if (document.activeElement !== e) e.focus();"
    "if (!e.isConnected) return 'gone';"
    "var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
    "var old = e.value, ok = typeof t == 'string', v;"
    "if (ok && kind == 'color') ok = /^#[0-9a-fA-F]{6}$/.test(t);"
    "if (ok) {"
    "  set.call(e, t);"
    "  v = e.value;"
    "  ok = kind == 'color' ? v == t.toLowerCase()"
    "     : kind == 'range' ? /\\S/.test(t) && Number(v) === Number(t) : v !== '' || t === '';"
    "}"
    "if (!ok) { set.call(e, old); return [e.min || '0', e.max || '100', e.step || '1']; }"
    "if (e.readOnly && kind != 'color' && kind != 'range') { set.call(e, old); return {kept: v}; }"
    "if (e.value !== old) {"
    "  e.dispatchEvent(new Event('input', {bubbles: true, composed: true}));"
    "  e.dispatchEvent(new Event('change', {bubbles: true}));"
    "}"
    "return {kept: v};";

void put_in_form(const Globals& g, py::object self, py::object el, const Input& in,
                 const ValueForm& form) {
    py::object result = self.attr("run_js")(kSetInForm, el, in.data, py::str(form.type));
    if (PyUnicode_Check(result.ptr()))
        tessaly::raise_instance(g["StaleElementReferenceException"],
                                py::str("the field was replaced on its focus"));
    if (PyDict_Check(result.ptr())) {
        // The page may put a value of its own in place of the one given, as
        // it may for typed text: the field must come to hold it.
        try {
            make_wait(g, self.attr("_driver"), in.timeout)
                .attr("until")(text_arrived(g, el, result[py::str("kept")], false));
        } catch (py::error_already_set& e) {
            if (!e.matches(g["TimeoutException"])) throw;
            value_not_arrived(g, in, el, e);
        }
        return;
    }
    py::str shape = form.form ? py::str(form.form) : py::str("");
    if (!form.form) {
        py::list limits(result);
        shape = tessaly::format("числа от %s до %s", py::make_tuple(limits[0], limits[1]));
        if (!py::str(limits[2]).attr("lower")().equal(py::str("any")))
            shape = shape + fill(" с шагом %s", limits[2]);
    }
    raise_test_error(g, tessaly::format(kNotInForm, py::make_tuple(py::repr(in.selector),
                                                                   py::str(form.type),
                                                                   py::repr(in.data), shape)));
}

// A number is typed as its text, as the client types it.
void as_text(Input& in) {
    if (PyLong_Check(in.data.ptr()) || PyFloat_Check(in.data.ptr())) in.data = py::str(in.data);
}

// An element behind a frame pointer: what the input hands to the browser
// (the options of a select, the element given to a page script) belongs to
// its frame, usable only while the session is in there, so the whole input
// runs inside the frames of the path, key included.
bool put_value_inside_frames(const Globals& g, py::object self, py::object pointer, Input& in) {
    bool needs_repeat = false;
    act_inside_frames(g, self, pointer, in.timeout, true, true, [&](py::object el) {
        needs_repeat = put_value(g, self, el, in);
    });
    return needs_repeat;
}

// One element: true when the first pass must stop here and repeat.
bool put_value(const Globals& g, py::object self, py::object el, Input& in) {
    if (is_frame_pointer(g, el)) return put_value_inside_frames(g, self, el, in);
    // A web element tells its tag, length limit and type in one round trip,
    // and the address before the click with them.
    bool web = is_web_element(g, el);
    TagRead field = web ? tag_attributes_and_url(g, self, el, {"maxlength", "type", "isContentEditable"})
               : TagRead{py::list(), py::object()};
    py::list read = field.read;
    py::object tag = web ? lower_text(read[0]) : tag_of(el);
    in.shadowed = web && tessaly::truth(read[4]);
    if (tag_is(tag, "select")) {
        bool needs_repeat = false;
        bool done = choose(g, self, el, in, needs_repeat);
        if (done) return false;  // no key for it
        if (needs_repeat) return true;
    } else {
        py::object type = web ? lower_text(read[2]) : input_type(el, "get_attribute");
        refuse_without_text(g, in, tag, type);
        as_text(in);
        bool control = tag_is(tag, "input") || tag_is(tag, "textarea");
        in.editable =
            !control && tag_is(lower_text(web ? read[3] : el.attr("get_attribute")("isContentEditable")),
                             "true");
        const ValueForm* form = value_form(tag, type);
        if (!in.editable && !form)
            cut_to_maxlength(web ? read[1] : el.attr("get_attribute")("maxlength"), in);
        if (form) {
            put_in_form(g, self, el, in, *form);
        } else if (tag_is(tag, "input") && tag_is(type, "file")) {
            try {
                el.attr("send_keys")(in.data);
            } catch (py::error_already_set& e) {
                if (!e.matches(g["ElementNotInteractableException"])) throw;
                raise_args_from(g["TestError"],
                                py::make_tuple(tessaly::error_message(e.value())), e);
            }
        } else {
            in.lines = tag_is(tag, "textarea") || in.editable;
            type_text(g, self, el, in, field.url);
        }
    }
    if (tessaly::truth(in.key)) press_key(g, self, el, in, web);
    return false;
}

py::object set_data_pass(const Globals& g, py::object self, Input in) {
    auto search = [&]() -> py::object {
        return find_targets(g, self, in.selector, in.multi, true, true, in.timeout);
    };
    auto act = [&](py::object elements) -> py::object {
        Py_ssize_t position = 0;
        for (py::handle item : elements) {
            Py_ssize_t here = position++;
            if (here < in.start_at) continue;
            py::object el = py::reinterpret_borrow<py::object>(item);
            in.position = here;
            if (put_value(g, self, el, in)) {
                // The repeated pass handles this element and the rest, keys
                // included; nothing of it is done a second time here.
                repeat_for_option(g, self, in, here);
                return py::none();
            }
        }
        return py::none();
    };
    // A restart keeps what the pass has made of the value (its text form, its
    // cut). A field the page replaces to the end of the wait never got it.
    auto replaced = [&]() { tessaly::raise_instance(g["TimeoutException"], not_arrived_text(in)); };
    return restart_on_stale(g, self, in.selector, !in.multi, in.timeout, search, act, replaced);
}

py::object set_data(const Globals& g, py::object self, py::object selector, py::object data,
                    py::object multi_selector, py::object clear, py::object wait_timeout,
                    py::object delay, py::object key) {
    Input in{selector, data, tessaly::truth(multi_selector), clear,
             wait_seconds(g, wait_timeout), delay, key, false, 0};
    return set_data_pass(g, self, in);
}

}  // namespace

void add_value_input_members(ClassBuilder& b, const Globals& g) {
    b.method(
        "set_data",
        [g](py::object self, py::object selector, py::object data, py::object multi_selector,
            py::object clear, py::object wait_timeout, py::object delay, py::object key) {
            return set_data(g, self, selector, data, multi_selector, clear, wait_timeout, delay, key);
        },
        py::arg("self"), py::arg("selector"), py::arg("data"), py::arg("multi_selector") = false,
        py::arg("clear") = true, py::arg("wait_timeout") = py::none(), py::arg("delay") = 0.0,
        py::arg("key") = "");
}

}  // namespace browsers
