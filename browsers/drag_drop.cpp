// Drag and drop: an element onto another, or by a distance in pixels, also
// inside one frame path.
#include "actions.hpp"

namespace browsers {

namespace {

// Told in two cases: with both whole selectors when just one end is a frame pointer, and with the
// two differing parts when the paths lead into different frames.
const char* const kIntoFrame = "Перемещение элемента в фрейм невозможно";

bool same_part(py::handle a, py::handle b) {
    return tessaly::truth(tessaly::rich_compare(a, b, Py_EQ));
}

// Two frame pointers walked side by side: they must lead through the same
// frames to the two elements.
void drag_along_paths(const Globals& g, py::object self, py::object source, py::object target,
                      py::object wait_timeout) {
    // A shadow pointer inside a path comes back as one ShadowPath, so it counts as a single step
    // in the side-by-side walk.
    py::tuple parts1 = path_parts(g, source);
    py::tuple parts2 = path_parts(g, target);
    // For paths (A, x) and (A, y), step 0 finds A to be a frame, sees equal parts and enters it;
    // step 1 finds x and y in that document and drags. With (A, x) and (B, y), step 0 raises
    // before A is entered.
    for (py::size_t i = 0; i < parts1.size() && i < parts2.size(); ++i) {
        py::object part1 = parts1[i];
        py::object part2 = parts2[i];
        py::object element = self.attr("get_element")(part1, py::arg("wait_timeout") = wait_timeout);
        if (frame_brought_into_view(g, self, element)) {
            if (!same_part(part1, part2))
                raise_args(g["SelectorError"], py::make_tuple(py::str(kIntoFrame), part1, part2));
            enter_found_frame(g, self, element, wait_timeout);
            continue;
        }
        // Both ends are looked up in the document entered last, and these parts may differ:
        // equality is asked only of frames.
        py::object other = self.attr("get_element")(part2, py::arg("wait_timeout") = wait_timeout);
        // The session's own method is called again, now with found elements instead of pointers,
        // so this inner call goes on to the mouse chain.
        self.attr("drag_and_drop")(element, other, py::arg("wait_timeout") = wait_timeout);
        break;
    }
    // Reached when nothing was raised; after an error top_document_after makes the same call.
    self.attr("frame")(py::arg("wait_timeout") = wait_timeout);
}

py::object drag_and_drop(const Globals& g, py::object self, py::object selector1,
                         py::object selector2, py::object wait_timeout) {
    // A start made again finds a shadow pointer's path anew first, so that it
    // holds the element the page has now; a replacement met there counts as
    // the drag's own, tried again within the wait.
    tessaly::Poll poll(g["time"].attr("monotonic"), wait_seconds(g, wait_timeout));
    // False only for the first search, which has nothing to renew.
    bool started = false;
    auto search = [&]() -> py::object {
        // The restart loop does not catch what a search raises, so a stale error from find_again
        // is handled here. Either failure renews both selectors from the first one, until the poll
        // expires.
        while (started) {
            try {
                find_again(g, self, selector1, wait_timeout);
                find_again(g, self, selector2, wait_timeout);
                break;
            } catch (py::error_already_set& e) {
                if (!e.matches(g["StaleElementReferenceException"]) || poll.expired()) throw;
            }
        }
        started = true;
        py::object source =
            self.attr("get_element")(selector1, true, true, py::arg("wait_timeout") = wait_timeout);
        py::object target =
            self.attr("get_element")(selector2, true, true, py::arg("wait_timeout") = wait_timeout);
        return py::make_tuple(source, target);
    };
    auto act = [&](py::object found) -> py::object {
        py::object source = found[py::int_(0)], target = found[py::int_(1)];
        bool fp1 = is_frame_pointer(g, source), fp2 = is_frame_pointer(g, target);
        if (fp1 != fp2)
            raise_args(g["SelectorError"], py::make_tuple(py::str(kIntoFrame), selector1, selector2));
        // A stale error from the walk passes through top_document_after before the restart loop
        // sees it, so the next search does not begin inside a frame.
        if (fp1) {
            top_document_after(self,
                               [&]() { drag_along_paths(g, self, source, target, wait_timeout); });
            return py::none();
        }
        entered_frames_into_view(self);
        py::object chain = new_chain(g, self);
        // The chain only queues the moves; perform sends them to the browser.
        chain.attr("drag_and_drop")(source, target);
        chain.attr("perform")();
        return py::none();
    };
    // If found_again refuses either end, the first stale error goes straight to the caller.
    bool again = found_again(g, selector1) && found_again(g, selector2);
    return restart_on_stale(g, again, wait_timeout, search, act);
}

py::object drag_and_drop_offset(const Globals& g, py::object self, py::object selector,
                                py::object x, py::object y, py::object wait_timeout) {
    // A zero distance returns before the search, so a selector that matches nothing raises no
    // error here; x = 0 with y = 5 still drags.
    if (equals_zero(x) && equals_zero(y)) return py::none();
    // Runs for the element at the end of a frame path: the method is called anew with that element
    // and reaches the gesture below.
    auto again = [&](py::object element) {
        self.attr("drag_and_drop_offset")(element, x, y, py::arg("wait_timeout") = wait_timeout);
    };
    auto gesture = [&](py::object el) {
        py::object chain = new_chain(g, self);
        chain.attr("drag_and_drop_by_offset")(el, x, y);
        chain.attr("perform")();
    };
    return mouse_gesture(g, self, selector, true, true, wait_timeout, again, gesture);
}

}  // namespace

void add_drag_drop_members(ClassBuilder& b, const Globals& g) {
    // The walk above calls this method by its Python name and passes wait_timeout by keyword, so
    // both names must stay as they are.
    b.method(
        "drag_and_drop",
        [g](py::object self, py::object selector1, py::object selector2, py::object wait_timeout) {
            return drag_and_drop(g, self, selector1, selector2, wait_timeout);
        },
        py::arg("self"), py::arg("selector1"), py::arg("selector2"),
        py::arg("wait_timeout") = py::none());
    b.method(
        "drag_and_drop_offset",
        [g](py::object self, py::object selector, py::object x, py::object y,
            py::object wait_timeout) {
            return drag_and_drop_offset(g, self, selector, x, y, wait_timeout);
        },
        py::arg("self"), py::arg("selector"), py::arg("x") = 0, py::arg("y") = 0,
        py::arg("wait_timeout") = py::none());
}

}  // namespace browsers
