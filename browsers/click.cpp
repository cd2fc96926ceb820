// The click, whose result tells what it did to the browser: a new window, a
// new page, its own window closed, or nothing.
#include <exception>

#include "actions.hpp"

namespace browsers {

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
    return is_file_read(tag_and_attributes(g, element, {"type"}));
}

py::object handle_set(const Globals& g, py::handle self) {
    return py::set(self.attr("_driver").attr("window_handles"));
}

// The mouse onto the element at the offset, and a click there; refused
// as the element's own click is while another element lies at that point
// inside the element's boxes (a point past its edge clicks what is there).
void click_at_offset(const Globals& g, py::object self, py::object el, py::object dx,
                     py::object dy) {
    entered_frames_into_view(self);
    refuse_covered(g, self, MouseGesture::click, el, dx, dy);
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

// The click through a frame pointer, made at every attempt: the pointer
// enters its frames again for each one, waits for its parts with the
// click's own wait and tells a file input inside them; the session is back
// in the top document after each attempt, whatever its end. The address
// before the click is read there with the file check when the cell holds
// none yet. `held`: the module, the session, the pointer, the offsets (and
// whether there are any), the wait and the address cell.
py::object click_in_frames(py::tuple held) {
    Globals g = Globals::of(held[0]);
    py::object self = held[1], pointer = held[2], dx = held[3], dy = held[4];
    bool at_offset = tessaly::truth(held[5]);
    py::list url = held[7];
    act_inside_frames(g, self, pointer, held[6], false, false, [&](py::object inner) {
        if (url[0].is_none() && is_web_element(g, inner)) {
            TagRead read = tag_attributes_and_url(g, self, inner, {"type"});
            url[0] = read.url;
            if (is_file_read(read.read)) return;
        } else if (is_file_input(g, inner)) {
            return;
        }
        if (at_offset)
            click_at_offset(g, self, inner, dx, dy);
        else
            inner.attr("click")();
    });
    return py::none();
}

// `held`: the module, the session, the element and the offsets.
py::object click_with_offset(py::tuple held) {
    click_at_offset(Globals::of(held[0]), held[1], held[2], held[3], held[4]);
    return py::none();
}

py::object element_click(py::tuple held) { return held[0].attr("click")(); }

// The click itself: through the element, or with the mouse at an offset
// from it, or inside a frame pointer's frames.
py::object click_call(const Globals& g, py::object self, py::object el, py::object offset_x,
                      py::object offset_y, py::object wait_timeout, py::list url) {
    bool at_offset = tessaly::truth(offset_x) || tessaly::truth(offset_y);
    py::object dx = at_offset ? as_int(offset_x) : py::object(py::int_(0));
    py::object dy = at_offset ? as_int(offset_y) : py::object(py::int_(0));
    if (is_frame_pointer(g, el))
        return held_call(&click_in_frames, py::make_tuple(g.module(), self, el, dx, dy,
                                                          py::bool_(at_offset), wait_timeout, url));
    if (at_offset) return held_call(&click_with_offset, py::make_tuple(g.module(), self, el, dx, dy));
    return held_call(&element_click, py::make_tuple(el));
}

// True when the click closed the window it was made in (a window the page
// closes itself): the session then goes where CLOSE would leave it, and a
// click that closed the last window fails as CLOSE of it is refused. Asked
// of the driver only when some window has gone.
bool left_closed_window(const Globals& g, py::object self, py::object before, py::object after) {
    py::object gone = tessaly::steal(PyNumber_Subtract(before.ptr(), after.ptr()));
    if (!tessaly::truth(gone)) return false;
    try {
        // An accessor is read only when made an object.
        py::object current = self.attr("_driver").attr("current_window_handle");
        return false;
    } catch (py::error_already_set& e) {
        if (!e.matches(g["NoSuchWindowException"])) throw;
    }
    leave_windows_the_page_closed(g, self, gone);
    return true;
}

// One element clicked; a text when the click navigated, opened a window or
// closed its own.
py::object click_one(const Globals& g, py::object self, py::object el, py::object known_url,
                     py::object offset_x, py::object offset_y, py::object wait_timeout) {
    self.attr("focused")(el);
    py::object before = handle_set(g, self);
    // The address before the click, where the caller read it (None: not yet).
    py::list read_url;
    read_url.append(known_url ? known_url : py::none());
    py::object call = click_call(g, self, el, offset_x, offset_y, wait_timeout, read_url);
    auto clicked = [&]() {
        probe_within(g, call, interaction_errors(g), wait_timeout, scroll_of(self, el, wait_timeout));
    };
    try {
        // The scroll between attempts may fail inside the pointer's frames.
        if (is_frame_pointer(g, el))
            top_document_after(self, clicked);
        else
            clicked();
    } catch (py::error_already_set& e) {
        // Behind a frame pointer the way back to the top document fails in
        // a window that the click has closed.
        if (!e.matches(g["NoSuchWindowException"])) throw;
        std::exception_ptr failure = std::current_exception();
        if (left_closed_window(g, self, before, handle_set(g, self))) return py::str(kWindowClosed);
        std::rethrow_exception(failure);
    }
    py::object after = handle_set(g, self);
    if (left_closed_window(g, self, before, after)) return py::str(kWindowClosed);
    py::object added = tessaly::steal(PyNumber_Subtract(after.ptr(), before.ptr()));
    // A path that ended in frames only read no address: the one now stands.
    py::object url = read_url[0].is_none() ? py::object(self.attr("url")) : py::object(read_url[0]);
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
            // tells it inside the frames, and reads the address there.
            bool pointer = is_frame_pointer(g, el);
            bool check = !no_file_input && !pointer;
            if (check && !url && is_web_element(g, el)) {
                TagRead read = tag_attributes_and_url(g, self, el, {"type"});
                url = read.url;
                if (is_file_read(read.read)) continue;
            } else if (!pointer) {
                if (!url) url = self.attr("url");
                if (check && is_file_input(g, el)) continue;
            }
            py::object outcome = click_one(g, self, el, url, offset_x, offset_y, wait_timeout);
            if (!outcome.is_none()) return outcome;
        }
        return py::str("");
    };
    return restart_on_stale(g, self, selector, !multi, wait_timeout, search, act);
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
