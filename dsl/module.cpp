// The command module that test scripts import (`from dsl import *`): the
// names it takes from the rest of the system, its export list, and its
// command classes and ready getters in the order they come into existence.
#include "dsl.hpp"

namespace py = pybind11;

namespace {

const char* const GRAMMEL_NAMES[] = {
    "SCRIPT", "TEST", "SCOPE", "STEP", "LOOP", "IF", "WHILE", "FATAL", "ASSERT",
    "SKIP_TEST", "SKIP_STEP", "STOP_TEST", "SP", "FP", "NP", "PAUSE", "ARG", "PRINT",
    "WARNING", "WebDSL", "Lazy", "Expression", "apply", "map_selector", "weigh_selector"};

// What a star import gives a test script, in this order.
const char* const EXPORTS[] = {
    "SCRIPT", "TEST", "SCOPE", "LOOP", "IF", "WHILE", "ARG", "DATA", "CLICK", "URL", "JS",
    "FATAL", "WIDTH", "FP", "SP", "PAUSE", "KEY", "PRINT", "REFRESH", "BACK_PAGE",
    "FORWARD_PAGE", "CLEAR", "DATE", "HOVER", "CONFIG", "SCREENSHOT", "GEOMETRY", "SCROLL",
    "NEW_WINDOW", "NEW_TAB", "WINDOW", "CLOSE", "STEP", "DOUBLE_CLICK", "COUNT", "DND", "NOT",
    "TIME", "PAGE_URL", "PAGE_TITLE", "PAGE_SOURCE", "WARNING", "ASSERT", "HEIGHT", "MAXIMIZE",
    "MINIMIZE", "POS_X", "POS_Y", "COOKIES", "DEL_COOKIE", "SET_COOKIE", "ONE", "ALL", "ANY",
    "NP", "STORAGE_KEYS", "SKIP_TEST", "SKIP_STEP", "STOP_TEST", "GET_STORAGE", "SET_STORAGE",
    "DEL_STORAGE", "MOUSE_MENU", "UPLOAD", "CHECK_DOWNLOAD", "DATA_ATTR", "FRAME"};

void bind_imports(tessaly::ModuleInit& init) {
    init.bind_import("re");
    init.bind_import("time");
    init.bind_from("datetime", "datetime");
    init.bind_from("types", "FunctionType");
    init.bind_from("selenium.common.exceptions", "TimeoutException");
    init.bind_from("parameter", "CONFIG");
    for (const char* name : {"is_collect", "normalize_url"}) init.bind_from("toolkin", name);
    for (const char* name : {"FatalError", "Failed", "SelectorError", "ActionError"})
        init.bind_from("errors", name);
    // One import of the language core, its names taken one by one.
    // A missing name fails the import as `from grammel import name` would.
    py::object grammel = py::module_::import("grammel");
    for (const char* name : GRAMMEL_NAMES) {
        py::object value = py::getattr(grammel, name, py::object());
        if (!value)
            throw py::import_error(std::string("cannot import name '") + name +
                                   "' from 'grammel'");
        init.bind(name, value);
    }
}

py::tuple export_list() {
    py::list names;
    for (const char* name : EXPORTS) names.append(py::str(name));
    return py::tuple(names);
}

using Maker = py::object (*)(tessaly::ModuleInit&, const tessaly::Globals&);

// A class, then its one ready instance (built like any command of a script).
void bind_with_instance(tessaly::ModuleInit& init, const tessaly::Globals& g, const char* cls,
                        Maker make, const char* instance) {
    py::object made = make(init, g);
    init.bind(cls, made);
    init.bind(instance, made());
}

}  // namespace

TESSALY_MODULE(dsl, exec_dsl)

static void exec_dsl(tessaly::ModuleInit& init) {
    tessaly::Globals g = tessaly::Globals::of(init.module);
    bind_imports(init);  // re, time, datetime, FunctionType, TimeoutException, CONFIG,
                         // toolkin, errors, the language core
    init.bind("__all__", export_list());

    init.bind("URL", dsl::make_url(init, g));
    // ---- element commands: value input, pointer, drag and drop ----
    init.bind("DATA", dsl::make_data(init, g));
    init.bind("DATA_ATTR", dsl::make_data_attr(init, g));
    init.bind("OFFSET_DND", dsl::make_offset_dnd(init, g));
    init.bind("KEY", dsl::make_key(init, g));
    init.bind("CLEAR", dsl::make_clear(init, g));
    init.bind("CLICK", dsl::make_click(init, g));
    init.bind("DOUBLE_CLICK", dsl::make_double_click(init, g));
    init.bind("MOUSE_MENU", dsl::make_mouse_menu(init, g));
    init.bind("HOVER", dsl::make_hover(init, g));
    init.bind("DND", dsl::make_dnd(init, g));
    // ---- page script and history ----
    init.bind("JS", dsl::make_js(init, g));
    init.bind("REFRESH", dsl::make_refresh(init, g));
    init.bind("BACK_PAGE", dsl::make_back_page(init, g));
    init.bind("FORWARD_PAGE", dsl::make_forward_page(init, g));
    init.bind("SCROLL", dsl::make_scroll(init, g));  // element command
    // ---- windows ----
    init.bind("NEW_WINDOW", dsl::make_new_window(init, g));
    init.bind("NEW_TAB", dsl::make_new_tab(init, g));
    init.bind("WINDOW", dsl::make_window(init, g));
    init.bind("CLOSE", dsl::make_close(init, g));
    init.bind("MAXIMIZE", dsl::make_maximize(init, g));
    init.bind("MINIMIZE", dsl::make_minimize(init, g));
    // ---- element geometry getters ----
    init.bind("POS_X", dsl::make_pos_x(init, g));
    init.bind("POS_Y", dsl::make_pos_y(init, g));
    init.bind("WIDTH", dsl::make_width(init, g));
    init.bind("HEIGHT", dsl::make_height(init, g));
    init.bind("GEOMETRY", dsl::make_geometry(init, g));
    init.bind("FRAME", dsl::make_frame(init, g));  // element command
    // ---- ready getters of the clock and the page ----
    bind_with_instance(init, g, "CTime", &dsl::make_ctime, "TIME");
    bind_with_instance(init, g, "CDate", &dsl::make_cdate, "DATE");
    bind_with_instance(init, g, "CUrl", &dsl::make_curl, "PAGE_URL");
    bind_with_instance(init, g, "Title", &dsl::make_title, "PAGE_TITLE");
    bind_with_instance(init, g, "Src", &dsl::make_src, "PAGE_SOURCE");
    init.bind("COUNT", dsl::make_count(init, g));  // element check
    init.bind("SCREENSHOT", dsl::make_screenshot(init, g));
    // ---- cookies and local storage ----
    init.bind("SET_COOKIE", dsl::make_set_cookie(init, g));
    init.bind("DEL_COOKIE", dsl::make_del_cookie(init, g));
    bind_with_instance(init, g, "Cookies", &dsl::make_cookies, "COOKIES");
    init.bind("SET_STORAGE", dsl::make_set_storage(init, g));
    init.bind("GET_STORAGE", dsl::make_get_storage(init, g));
    init.bind("DEL_STORAGE", dsl::make_del_storage(init, g));
    bind_with_instance(init, g, "StorKeys", &dsl::make_stor_keys, "STORAGE_KEYS");
    // ---- files ----
    init.bind("UPLOAD", dsl::make_upload(init, g));  // element command
    init.bind("CHECK_DOWNLOAD", dsl::make_check_download(init, g));
    // ---- element checks ----
    init.bind("ONE", dsl::make_one(init, g));
    init.bind("NOT", dsl::make_not(init, g));
    // ---- element-collection expressions (collections.cpp) ----
    dsl::bind_collections(init, g);  // LazyAll, ExpAll, ALL, LazyAny, ExpAny, ANY
}
