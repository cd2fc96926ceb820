// Browser, the session class: the adders of the concern files, called in the
// order of the class body (the builder keeps the order members are added in
// and refuses a name added twice).
#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

py::object make_browser_class(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "Browser");
    add_session_members(b, g);
    add_log_members(b, g);
    add_window_state_members(b, g);
    add_geometry_members(b, g);
    add_composite_members(b, g);
    add_search_members(b, g);
    add_absence_members(b, g);
    add_single_search_members(b, g);
    add_focus_scroll_members(b, g);
    add_mouse_menu_members(b, g);
    add_hover_members(b, g);
    add_drag_drop_members(b, g);
    add_navigation_members(b, g);
    add_history_members(b, g);
    add_value_input_members(b, g);
    add_form_clearing_members(b, g);
    add_click_members(b, g);
    add_keys_members(b, g);
    add_script_members(b, g);
    add_frames_members(b, g);
    add_windows_members(b, g);
    add_screenshot_members(b, g);
    add_cookie_members(b, g);
    add_attributes_upload_members(b, g);
    add_downloads_members(b, g);
    add_status_members(b, g);
    add_properties_members(b, g);
    add_cleaning_members(b, g);
    add_closing_members(b, g);
    add_page_members(b, g);
    add_identity_members(b, g);
    add_exit_members(b, g);
    add_truth_members(b, g);
    add_force_close_members(b, g);
    return b.build();
}

}  // namespace browsers
