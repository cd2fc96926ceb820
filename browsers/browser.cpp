// Browser, the session class: the adders of the concern files, called in the
// order of the class body (the builder keeps the order members are added in
// and refuses a name added twice).
#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

py::object make_browser_class(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "Browser");
    add_session_members(b, g);          // __init__, start_test, get_test, get_driver
    add_log_members(b, g);              // get_logs
    add_window_state_members(b, g);     // get_links, maximize, fullscreen, minimize
    add_geometry_members(b, g);         // rect, set_rect
    add_composite_members(b, g);        // composite_selector
    add_search_members(b, g);           // get_elements
    add_absence_members(b, g);          // is_not_element
    add_single_search_members(b, g);    // get_element
    add_focus_scroll_members(b, g);     // focused, scroll
    add_mouse_menu_members(b, g);       // double_click, mouse_menu
    add_hover_members(b, g);            // move_mouse
    add_drag_drop_members(b, g);        // drag_and_drop, drag_and_drop_offset
    add_navigation_members(b, g);       // get_url
    add_history_members(b, g);          // refresh, back, forward
    add_value_input_members(b, g);      // set_data
    add_clearing_members(b, g);         // clear
    add_click_members(b, g);            // click
    add_keys_members(b, g);             // set_key
    add_script_members(b, g);           // run_js
    add_frames_members(b, g);           // frame
    add_windows_members(b, g);          // new_window, window, close_window
    add_screenshot_members(b, g);       // screenshot
    add_cookie_members(b, g);           // del_cookies, get_cookies, set_cookies
    add_attributes_upload_members(b, g);  // set_attribute, upload
    add_downloads_members(b, g);        // get_download_file, download_md5, download_size
    add_status_members(b, g);           // test_status_code
    add_properties_members(b, g);       // element_properti, elements_properti
    add_cleaning_members(b, g);         // vacuum
    add_closing_members(b, g);          // close, sync_close
    add_page_members(b, g);             // url, title, html
    add_identity_members(b, g);         // browser_name, browser_version, __enter__
    add_exit_members(b, g);             // __exit__
    add_truth_members(b, g);            // __nonzero__, __bool__
    add_force_close_members(b, g);      // force_close
    return b.build();
}

}  // namespace browsers
