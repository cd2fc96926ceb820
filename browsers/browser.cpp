// Browser, the session class, assembled from the concern files and put into
// the order of its class body. A member whose file is not built is simply
// not there.
#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

namespace {

const char* const kMemberOrder[] = {
    "__init__", "start_test", "get_test", "get_driver", "get_logs", "get_links", "maximize",
    "fullscreen", "minimize", "rect", "set_rect", "composite_selector", "get_elements",
    "is_not_element", "get_element", "focused", "scroll", "double_click", "mouse_menu",
    "move_mouse", "drag_and_drop", "drag_and_drop_offset", "get_url", "refresh", "back",
    "forward", "set_data", "clear", "click", "set_key", "run_js", "frame", "new_window", "window",
    "close_window", "screenshot", "del_cookies", "get_cookies", "set_cookies", "set_attribute",
    "upload", "get_download_file", "download_md5", "download_size", "test_status_code",
    "element_properti", "elements_properti", "vacuum", "close", "sync_close", "url", "title",
    "html", "browser_name", "browser_version", "__enter__", "__exit__", "__nonzero__",
    "__bool__"};

}  // namespace

py::object make_browser_class(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "Browser");
    add_session_members(b, g);      // construction, binding, window state, history, truth
    add_diagnostic_members(b, g);   // logs, screenshots
    add_navigation_members(b, g);   // navigation, page status
    add_script_members(b, g);       // page scripts
    add_cookie_members(b, g);       // cookies
    add_closing_members(b, g);      // close, sync_close, __exit__
    add_page_members(b, g);         // url, title, html
    // ---- element location, windows, frames, geometry, downloads, cleaning
    //      and element actions add their members here, one call each ----
    add_geometry_members(b, g);     // rect, set_rect
    add_composite_members(b, g);    // composite_selector
    add_search_members(b, g);       // get_elements, get_element
    add_absence_members(b, g);      // is_not_element
    add_frames_members(b, g);       // frame
    add_windows_members(b, g);      // new_window, window, close_window
    add_downloads_members(b, g);    // get_download_file, download_md5, download_size
    add_properties_members(b, g);   // element_properti, elements_properti
    add_cleaning_members(b, g);     // vacuum
    add_click_members(b, g);        // click
    add_focus_scroll_members(b, g); // focused, scroll
    add_value_input_members(b, g);  // set_data
    add_clearing_members(b, g);     // clear
    add_attributes_upload_members(b, g);  // set_attribute, upload
    add_keys_members(b, g);         // set_key
    add_mouse_menu_members(b, g);   // double_click, mouse_menu
    add_hover_members(b, g);        // move_mouse
    add_drag_drop_members(b, g);    // drag_and_drop, drag_and_drop_offset

    py::dict& ns = b.ns();
    py::dict ordered;
    for (const char* key : {"__module__", "__qualname__"}) ordered[key] = ns[key];
    for (const char* name : kMemberOrder)
        if (ns.contains(name)) ordered[name] = ns[name];
    for (auto item : ns)
        if (!ordered.contains(item.first)) ordered[item.first] = item.second;
    ns = ordered;
    return b.build();
}

}  // namespace browsers
