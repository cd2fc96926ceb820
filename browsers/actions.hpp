// What the element actions of the session share: finding their targets,
// the restart after a stale element, walking a frame pointer level by level,
// gesture chains and the scroll that follows a refused interaction.
#pragma once
#include <functional>
#include <initializer_list>

#include "location.hpp"

namespace browsers {

bool is_frame_pointer(const Globals& g, py::handle obj);
// The element's tag name, lower-cased.
py::object tag_of(py::handle element);
bool tag_is(py::handle tag, const char* name);
bool is_frame_element(py::handle element);
// The element's attribute or DOM property "type" lower-cased; "" when it has none.
py::object input_type(py::handle element, const char* how);
// A text lower-cased; "" for anything else (an attribute the element lacks).
py::object lower_text(py::handle value);
bool is_web_element(const Globals& g, py::handle obj);
// The web element's tag name followed by its attributes `names` as the
// client's get_attribute gives them, in one page script that runs the
// client's own attribute atom for each name: one round trip where the reads
// one by one make one each. Last, whether the element lies in a shadow tree.
// `tail` (page script text) runs before the script returns `out`.
py::list tag_and_attributes(const Globals& g, py::handle element,
                            std::initializer_list<const char*> names, const char* tail = "");

// tag_and_attributes together with the page's address as `url` gives it
// (field_address.cpp), read in the same script: what an action reads of
// its element just before it acts, and the address it compares with
// afterwards. The reads one by one where the script cannot stand in for
// the address (a top document of another origin, the browser's error page)
// or fails: so a failure is the one those reads meet.
struct TagRead {
    py::list read;  // tag, then the attributes
    py::object url;
};
TagRead tag_attributes_and_url(const Globals& g, py::object self, py::handle element,
                               std::initializer_list<const char*> names);

// Every match (multi) or a list of the one element the selector designates.
py::list find_targets(const Globals& g, py::object self, py::handle selector, bool multi,
                      bool displayed, bool enabled, py::handle wait_timeout);

// Runs search() and then act(found). When act raises a stale element and
// the action may restart (a selector that can be searched again, one
// element), it starts over
// with a new search. A loop, not a nested call, so the stack stays flat; a
// page that keeps replacing its element ends the action with the stale
// error once the action's own wait has passed (the first restart is always
// made).
py::object restart_on_stale(const Globals& g, bool restartable, py::handle wait_timeout,
                            const std::function<py::object()>& search,
                            const std::function<py::object(py::object)>& act);
// The same for an action of the session `self` on `selector`, on one
// element when `one`: a selector that can be found again restarts (a shadow
// pointer's path is searched again first), and a page that replaces the
// element to the end of the wait ends the action with a time-out, the one
// `replaced` raises when given (else replaced_to_the_end). Acting on every
// match, the action is never made again (a match would be acted on twice):
// a replaced match ends it with an ActionError. An element found before
// keeps the driver's stale error.
py::object restart_on_stale(const Globals& g, py::object self, py::handle selector, bool one,
                            py::handle wait_timeout, const std::function<py::object()>& search,
                            const std::function<py::object(py::object)>& act,
                            const std::function<void()>& replaced = nullptr);

// The frame of an action on the one element that `selector` designates:
// `check` (when given) and the search, shown and enabled as asked, then `act`
// on the element; a stale element restarts both where the selector can be
// searched again (restart_on_stale).
py::object on_element(const Globals& g, py::object self, py::handle selector, bool displayed,
                      bool enabled, py::handle wait_timeout,
                      const std::function<void(py::object)>& act,
                      const std::function<void()>& check = nullptr);

// A mouse gesture on one element (on_element): the frames the session is
// in are brought into view by their corner, then `gesture` acts on the
// element. Behind a frame pointer the path is walked instead, and `again`
// (the gesture's own method, called on the element at the path's end) acts
// inside its frames; the session is back in the top document on every path.
py::object mouse_gesture(const Globals& g, py::object self, py::handle selector,
                           bool displayed, bool enabled, py::handle wait_timeout,
                           const std::function<void(py::object)>& again,
                           const std::function<void(py::object)>& gesture);

// The session's click on one field that the caller knows is no file input
// (it has read the tag and type, and the address `url` with them): the
// click does not ask for them again.
py::object click_field(const Globals& g, py::object self, py::object el, py::object wait_timeout,
                       py::object url);

// Scrolls the document the session is in so that the frame element's
// top-left corner lies inside its window. The driver places a mouse
// gesture on an element inside a frame from the frame's visible part: a
// frame partly scrolled off the top or the left would have the mouse land
// below or right of its target by the hidden amount.
void frame_corner_into_view(py::object self, py::handle frame_element);
// True for a frame element, brought into view by its corner first: for the
// client's element its tag is read in the same page script, one round trip
// where the reads one by one make two.
bool frame_brought_into_view(const Globals& g, py::object self, py::handle element);
// Enters a frame element that a walk has just found shown, in one switch; a
// frame the browser cannot enter yet is waited for as `frame` waits for it.
void enter_found_frame(const Globals& g, py::object self, py::handle frame_element,
                       py::handle wait_timeout);

// Scrolls every document from the top down to the one the session is in
// (frames entered with `frame`) so that the corner of each frame on the way
// lies inside its window, as a walk along a frame path does. A document of
// another origin cannot be reached from inside its frame: such a level is
// where the scrolling stops.
void entered_frames_into_view(py::object self);

// The parts of a frame pointer's path, in order (its length is its weight,
// not the count of its parts), as the walk searches them: a shadow pointer
// as the list of its path, searched inside the frames entered before it.
py::tuple path_parts(const Globals& g, py::handle pointer);

// Walks a frame pointer from the document the session is in: frames are
// brought into view by their corner and entered, the first element that is
// no frame gets act_on and ends the walk; then back to the top document. An
// error on the way leaves the session in the frame entered last. The frames
// on the way are waited for as shown; the last part of the path is searched
// with `displayed` and `enabled`.
void walk_frame_path(const Globals& g, py::object self, py::handle pointer, py::handle wait_timeout,
                     const std::function<void(py::object)>& act_on, bool displayed = true,
                     bool enabled = false);

// Runs `run`; on an error the session goes back to the top document before
// the error goes on.
void top_document_after(py::object self, const std::function<void()>& run);

// walk_frame_path for an action that a frame pointer cannot stand in for
// (an element handed to a page script, a gesture chain or a Select): the
// action runs on the element itself, inside its frames, and the session is
// back in the top document on every path, an error included.
void act_inside_frames(const Globals& g, py::object self, py::handle pointer,
                       py::handle wait_timeout, bool displayed, bool enabled,
                       const std::function<void(py::object)>& act_on);

// For a search of every match through a frame pointer: enters the frames
// on its path (each waited for as shown) and hands `at_end` what the path
// ends in: its last part, to be searched in the document entered last, or
// an element on the way that is no frame, where a walk ends too. The
// session is back in the top document on every path, an error included.
void inside_frames_of(const Globals& g, py::object self, py::handle pointer, py::handle wait_timeout,
                      const std::function<void(py::object)>& at_end);

// ActionChains(self._driver): one fresh chain per gesture.
py::object new_chain(const Globals& g, py::handle self);
// A fresh chain whose mouse goes to its target at once (mouse_chain.cpp):
// for the gestures made at one point, which the client's default would
// precede with a 250 ms move.
py::object point_chain(const Globals& g, py::handle self);
// The gestures the mouse makes at one point, as their refusals name them.
enum class MouseGesture { click = 0, hover = 1, menu = 2 };
// Refuses `gesture` at the element's centre moved by `dx`, `dy` while that
// point, inside the element's own boxes, is another element's in the
// element's document or in one around it (mouse_reach.cpp): a click as the
// driver refuses a covered click, the others naming themselves and the
// cover. A point out of the element's boxes is never refused.
void refuse_covered(const Globals& g, py::object self, MouseGesture gesture, py::handle el,
                    py::handle dx, py::handle dy);
// Sends a gesture's chain (`perform`) aimed at the element's centre moved
// by `dx`, `dy` once refuse_covered lets it: while the point is covered the
// try is refused and retried as click retries it, with a scroll between
// tries, until the wait ends in the refusal's words. A dialog the gesture
// opened then fails the action as it fails a click.
void gesture_when_reachable(const Globals& g, py::object self, MouseGesture gesture, py::object el,
                            py::object dx, py::object dy, py::handle wait_timeout,
                            py::object perform);
// A callable that types `text` into the element (its send_keys), the call
// the retries of a typing repeat (keys.cpp).
py::object typing_of(py::object el, py::object text);
// A callable that scrolls the element into view: the post-call of retries.
// It waits for the element as the action does (none: the configured wait),
// so that the retries of an action with a wait of its own last that wait.
py::object scroll_of(py::object self, py::object element, py::handle wait_timeout = py::none());
// probe(call, ignored, wait_timeout=..., post_call=...), the module's probe.
py::object probe_call(const Globals& g, py::object call, py::object ignored,
                      py::handle wait_timeout, py::object post_call);
// The two refusals of an interaction that a retry rides out.
py::tuple interaction_errors(const Globals& g);

// Where an element stands to the page's focus (keys.cpp): in the light DOM;
// in a shadow tree, without the focus; in a shadow tree as the innermost
// focused element; inside the editable element that is. One page script.
enum class ShadowFocus { light = 0, unfocused = 1, focused = 2, inside_focused = 3 };
ShadowFocus shadow_focus_of(py::object self, py::handle el);
// focused or inside_focused: the element's keys go as key actions there.
bool focused_in_shadow_tree(py::object self, py::handle el);

// Keys (keys.cpp). The text of a key as the key actions take it: a name of
// selenium's Keys in any case, a list or tuple of keys (one chord), or text.
py::str key_text(const Globals& g, py::handle key);
// `text` to one element as the driver's element typing types it, retried
// while refused; an element in a shadow tree that has the focus takes it as
// key actions instead, refused and retried where the typing would refuse it
// (read with one script, unless the caller knows it is `light`).
void send_keys_to(const Globals& g, py::object self, py::object el, py::str text, bool light);
// Key actions to the focused element, modifiers held as the element typing
// holds them.
void type_keys_to_focused(const Globals& g, py::object self, py::handle text);
// Fails with the driver's refusal when a dialog is open (the keys `text`
// opened it).
void no_dialog_open(const Globals& g, py::object self, py::handle text);
// The driver refused a command for a dialog that the keys `text` opened:
// the dialogs the rest of them opened are let go too (the driver dismisses
// each one it refuses a command for), so that the next action finds the
// page; then the first refusal goes on.
[[noreturn]] void after_dialog(const Globals& g, py::object self, py::error_already_set& met,
                               py::handle text);

}  // namespace browsers
