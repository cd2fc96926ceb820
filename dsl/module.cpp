// The command module that test scripts import (`from dsl import *`): the
// names it takes from the rest of the system, its export list, and its
// command classes and ready getters in the order they are bound.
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
    for (const char* name : {"TimeoutException", "InvalidSelectorException"})
        init.bind_from("selenium.common.exceptions", name);
    init.bind_from("parameter", "CONFIG");
    for (const char* name : {"is_collect", "normalize_url"}) init.bind_from("toolkin", name);
    for (const char* name : {"FatalError", "Failed", "SelectorError", "ActionError"})
        init.bind_from("errors", name);
    // One import of the language core, its names taken one by one.
    // A missing name fails the import as `from grammel import name` would.
    py::object grammel = py::module_::import("grammel");
    for (const char* name : GRAMMEL_NAMES) {
        if (!tessaly::has_attr(grammel, name))
            throw py::import_error(std::string("cannot import name '") + name +
                                   "' from 'grammel'");
        init.bind(name, grammel.attr(name));
    }
    tessaly::module_state<dsl::Kit>(init.module.ptr())->shadow_path = grammel.attr("ShadowPath");
}

py::tuple export_list() {
    py::list names;
    for (const char* name : EXPORTS) names.append(py::str(name));
    return py::tuple(names);
}

// A command class, and the name of its one ready instance (built like any
// command of a script) where it has one.
struct Binding {
    const char* name;
    dsl::MakeClass* make;
    const char* instance = nullptr;
};

// The command classes and ready getters, bound in this order.
const Binding COMMANDS[] = {
    {"URL", &dsl::make_url},
    {"DATA", &dsl::make_data},
    {"DATA_ATTR", &dsl::make_data_attr},
    {"OFFSET_DND", &dsl::make_offset_dnd},
    {"KEY", &dsl::make_key},
    {"CLEAR", &dsl::make_clear},
    {"CLICK", &dsl::make_click},
    {"DOUBLE_CLICK", &dsl::make_double_click},
    {"MOUSE_MENU", &dsl::make_mouse_menu},
    {"HOVER", &dsl::make_hover},
    {"DND", &dsl::make_dnd},
    {"JS", &dsl::make_js},
    {"REFRESH", &dsl::make_refresh},
    {"BACK_PAGE", &dsl::make_back_page},
    {"FORWARD_PAGE", &dsl::make_forward_page},
    {"SCROLL", &dsl::make_scroll},
    {"NEW_WINDOW", &dsl::make_new_window},
    {"NEW_TAB", &dsl::make_new_tab},
    {"WINDOW", &dsl::make_window},
    {"CLOSE", &dsl::make_close},
    {"MAXIMIZE", &dsl::make_maximize},
    {"MINIMIZE", &dsl::make_minimize},
    {"POS_X", &dsl::make_pos_x},
    {"POS_Y", &dsl::make_pos_y},
    {"WIDTH", &dsl::make_width},
    {"HEIGHT", &dsl::make_height},
    {"GEOMETRY", &dsl::make_geometry},
    {"FRAME", &dsl::make_frame},
    {"CTime", &dsl::make_time, "TIME"},
    {"CDate", &dsl::make_date, "DATE"},
    {"CUrl", &dsl::make_page_url, "PAGE_URL"},
    {"Title", &dsl::make_page_title, "PAGE_TITLE"},
    {"Src", &dsl::make_page_source, "PAGE_SOURCE"},
    {"COUNT", &dsl::make_count},
    {"SCREENSHOT", &dsl::make_screenshot},
    {"SET_COOKIE", &dsl::make_set_cookie},
    {"DEL_COOKIE", &dsl::make_del_cookie},
    {"Cookies", &dsl::make_cookies, "COOKIES"},
    {"SET_STORAGE", &dsl::make_set_storage},
    {"GET_STORAGE", &dsl::make_get_storage},
    {"DEL_STORAGE", &dsl::make_del_storage},
    {"StorKeys", &dsl::make_storage_keys, "STORAGE_KEYS"},
    {"UPLOAD", &dsl::make_upload},
    {"CHECK_DOWNLOAD", &dsl::make_check_download},
    {"ONE", &dsl::make_one},
    {"NOT", &dsl::make_not},
};

void bind_commands(tessaly::ModuleInit& init, const tessaly::Globals& g) {
    for (const Binding& command : COMMANDS) {
        py::object cls = command.make(init, g);
        init.bind(command.name, cls);
        if (command.instance) init.bind(command.instance, cls());
    }
}

}  // namespace

TESSALY_MODULE_WITH_STATE(dsl, exec_dsl, dsl::Kit)

static void exec_dsl(tessaly::ModuleInit& init) {
    tessaly::Globals g = tessaly::Globals::of(init.module);
    bind_imports(init);
    init.bind("__all__", export_list());
    bind_commands(init, g);
    dsl::bind_collections(init, g);  // LazyAll, ExpAll, ALL, LazyAny, ExpAny, ANY
}
