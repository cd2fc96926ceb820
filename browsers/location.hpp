// Element location, windows, frames, geometry, cleaning and downloads of the
// Browser session: the module functions and the member adders of these files.
#pragma once
#include <optional>

#include "browsers.hpp"

namespace browsers {

// ---- small helpers (location_support.cpp) ----

// tmpl % (value,): one placeholder filled with the value, a tuple included.
py::str fill(const char* tmpl, py::handle value);
bool is_instance(py::handle obj, py::handle cls);
bool is_list_or_tuple(py::handle obj);
// A selector that a new search can find again after its element was
// replaced: a text (a scope reference included) or a composite list or
// tuple of such selectors; never an element or a pointer.
bool searchable_again(py::handle selector);
// searchable_again, or a shadow pointer: its path is searched again from
// its root (find_again).
bool found_again(const Globals& g, py::handle selector);
// Before an attempt made again after a replaced element: a shadow pointer
// searches its path anew (with the action's wait), so that it holds the
// element the page has now; every other selector is searched by the attempt.
void find_again(const Globals& g, py::object self, py::handle selector, py::handle wait_timeout);
// The end of a wait that met the element replaced at every attempt: a
// time-out that says so (the element was there each time it was looked for).
[[noreturn]] void replaced_to_the_end(const Globals& g, py::handle selector);
// A shadow pointer's chain as the pointer hands it to the search: after
// each host, the next step is searched inside the host's shadow root only.
bool is_shadow_path(const Globals& g, py::handle obj);
// none_abs(wait_timeout, CONFIG.WAIT_TIMEOUT).
py::object wait_seconds(const Globals& g, py::handle wait_timeout);
// WebDriverWait(root, timeout, CONFIG.WAIT_FREQUENCY).
py::object make_wait(const Globals& g, py::handle root, py::handle timeout);
// value == 0 by the interpreter's comparison (0, 0.0 and False).
bool equals_zero(py::handle value);
// Distinct elements, first seen first, as a tuple (by the client's equality).
py::tuple distinct(py::handle elements);
// What a time-out says of a selector whose match was found but never
// became displayed and/or enabled, as asked: the selector and that state.
py::str not_in_state(py::handle selector, bool enabled, bool displayed);

// A selector the browser refuses to parse (the driver's InvalidSelectorException
// `e`): the SelectorError that says it is invalid, naming the selector and
// its locator text, raised over the refusal. It is never taken for a
// selector that finds nothing yet: every search fails with it at once.
py::object invalid_selector_error(const Globals& g, py::handle selector, py::handle locator_text,
                                  py::error_already_set& e);
[[noreturn]] void invalid_selector(const Globals& g, py::handle selector, py::handle locator_text,
                                   py::error_already_set& e);
// `e` is the driver's refusal of an invalid selector.
bool is_invalid_selector(const Globals& g, py::error_already_set& e);
// `error` is the SelectorError of an invalid selector (invalid_selector_error).
bool is_invalid_selector_error(const Globals& g, py::handle error);

// ---- many elements in one page script (page_reads.cpp) ----

// True when every element is the client's own element, which a page script
// can take.
bool scriptable(const Globals& g, py::handle elements);
// Per element, whether it is enabled and/or displayed as asked.
py::list element_states(py::handle driver, py::handle elements, bool enabled, bool displayed);
// Per element, the value the property spec names (a false spec: the
// property by tag).
py::list element_values(py::handle driver, py::handle elements, py::handle properti);
// The search of a CSS selector, an XPath (strategy and value as By takes
// them) or every element of a tag ("tag name") made in the page, with the states of the matches and, when
// `reading`, the reads of those in the state: [matches, states, values or
// None], or None where the driver's own search must answer.
py::object search_in_page(py::handle driver, py::handle strategy, py::handle value, bool enabled,
                          bool displayed, bool reading, py::handle properti);
// The search of a composite selector made in the page, given as a dict:
// "steps", each (index, strategy, value), and "shadowPath", true for a
// shadow path; with the states and reads as search_in_page gives them; the
// place of the first step that found nothing instead; None for a step the
// page cannot parse.
py::object composite_in_page(py::handle driver, py::handle search, bool enabled, bool displayed,
                             bool reading, py::handle properti);
// Per element, whether it hosts an open shadow root.
py::list shadow_hosts(py::handle driver, py::handle elements);
// The matches of an XPath inside the open shadow root of `host`, found by
// the page (the driver refuses an XPath there): a relative path only.
py::list xpath_in_shadow_root(py::handle driver, py::handle host, py::handle xpath);
// The state wait over `found`, polled until all are in the asked state or
// `timeout` has passed: the element where it held, None where it never did.
py::list wait_states(const Globals& g, py::handle driver, py::handle found, bool enabled,
                     bool displayed, double timeout);
// element_values, tried again while the session does not know an element,
// until `timeout` has passed (then None for each).
py::list read_values_waiting(const Globals& g, py::handle driver, py::handle elements,
                             py::handle properti, double timeout);
// A replaced element starts the search over for a selector that can be
// found again (found_again) until the poll's deadline; the tries are spaced
// by CONFIG.WAIT_FREQUENCY, and a pause that a stop ends (false) ends the
// search.
bool pause_before_search(const Globals& g, const tessaly::Poll& poll);
// `attempt()` (a search, or a search and its reads) made again for
// `seconds` while it meets a replaced element; one the page replaces to
// the end is a time-out (replaced_to_the_end). The stale error of any other
// selector goes to the caller.
template <typename Attempt>
py::object again_while_replaced(const Globals& g, py::handle selector, double seconds,
                                Attempt attempt) {
    tessaly::Poll poll(seconds);
    while (true) {
        try {
            return attempt();
        } catch (py::error_already_set& e) {
            if (!e.matches(g["StaleElementReferenceException"]) || !found_again(g, selector)) throw;
            if (poll.expired() || !pause_before_search(g, poll)) replaced_to_the_end(g, selector);
        }
    }
}

// ---- the multiple search made in the page (search.cpp) ----

// How the page searches a selector text. A CSS selector or an XPath (every
// XPath form: text::, pht::, a bare text) is searched by the page as the
// driver does; id::, name:: and class:: as the CSS the client turns them
// into. For link::, plink:: and tag:: the driver's own search names the
// matches and the page probes a set that holds them all (the links, the
// elements of that tag), the two joined by element id.
struct PageLocator {
    py::object idx;
    py::object strategy;        // of the page's search
    py::object value;
    py::object driver_locator;  // None, or (strategy, value) for the driver
};
// The page's search of a selector text; none for a form the page cannot
// search, and for a text the driver's own search must refuse. `step`: a
// later step of a composite (get_step_locator).
std::optional<PageLocator> page_locator(const Globals& g, py::handle selector, bool step = false);

// get_elements of a selector text searched in the page itself with the
// states, and when `reading` the reads, of its matches: the matches are
// handed to a page script only while one of them is not yet in its state. `done` false: another selector form, for the
// driver's own search; `values` None: the matches are still to be read.
struct PageSearch {
    bool done = false;
    py::object found;
    py::object values;
};
PageSearch search_page(const Globals& g, py::object self, py::object selector, py::object displayed,
                       py::object enabled, py::object wait_timeout, bool reading, py::handle properti);
// The same for a composite selector whose steps the page can all search
// (search.cpp's forms but link::, plink:: and tag::), made again as the
// driver's composite search is while a step finds nothing: `done` when
// every match is in its state; else `found` holds the matches to wait on
// (None: a composite for the driver's own search).
PageSearch composite_page(const Globals& g, py::object self, py::object selector, bool displayed,
                          bool enabled, py::object wait_timeout, bool reading, py::handle properti);

// One try of the composite search of two or more steps, with no wait: the
// matches, or the SelectorError that names a step that found nothing.
py::tuple composite_once(const Globals& g, py::object self, py::object selector);

// ---- callables made at run time: element_wait.cpp ----
// A wait's check, `check(held, driver)` when called, and a call of no
// arguments, `call(held)`: what they keep is in `held`, where the collector
// sees it.
py::object held_predicate(py::object (*check)(py::tuple held, py::object driver), py::tuple held);
py::object held_call(py::object (*call)(py::tuple held), py::tuple held);

// ---- module functions ----
// `step`: the selector is a later step of a composite, searched inside the
// elements of the step before (get_step_locator).
py::object get_locator(const Globals& g, py::object selector, py::object browser, bool step = false);
py::object wait_all_elements_located(const Globals& g, py::object locator, py::object idx);
py::object wait_element(const Globals& g, py::object el, py::object enabled, py::object displayed);
py::object value_in_element(const Globals& g, py::object el, py::object text);
py::object wait_element_property(const Globals& g, py::object el, py::object attr, py::object properti);
py::object default_property(py::object el);
py::object get_property_method(py::object properti);

// Binders of the module functions above, one line each in the module's order.
void bind_get_locator(tessaly::ModuleInit& init, const Globals& g);
void bind_value_in_element(tessaly::ModuleInit& init, const Globals& g);
void bind_wait_element_property(tessaly::ModuleInit& init, const Globals& g);
void bind_wait_element(tessaly::ModuleInit& init, const Globals& g);
void bind_wait_all_elements_located(tessaly::ModuleInit& init, const Globals& g);
void bind_default_property(tessaly::ModuleInit& init, const Globals& g);
void bind_get_property_method(tessaly::ModuleInit& init, const Globals& g);

// ---- members of Browser, by concern file (browser.cpp calls them in the
//      order of the class body) ----
void add_geometry_members(ClassBuilder& b, const Globals& g);  // geometry.cpp
void add_composite_members(ClassBuilder& b, const Globals& g);  // composite.cpp
void add_search_members(ClassBuilder& b, const Globals& g);  // search.cpp
void add_single_search_members(ClassBuilder& b, const Globals& g);  // search.cpp
void add_absence_members(ClassBuilder& b, const Globals& g);  // absence.cpp
void add_frames_members(ClassBuilder& b, const Globals& g);  // frames.cpp
void add_windows_members(ClassBuilder& b, const Globals& g);  // windows.cpp
void add_downloads_members(ClassBuilder& b, const Globals& g);  // downloads.cpp
void add_properties_members(ClassBuilder& b, const Globals& g);  // properties.cpp
void add_cleaning_members(ClassBuilder& b, const Globals& g);  // cleaning.cpp

}  // namespace browsers
