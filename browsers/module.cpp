// The browser session module: the order in which its names come into
// existence. Loading binds names and does nothing else: no configuration is
// read, no browser or file touched.
#include "browsers.hpp"

namespace py = pybind11;

namespace {

// The names bound here are those the other files look up through Globals, as key_constant does
// with g["Keys"], so renaming or dropping one breaks those lookups.
void bind_imports(tessaly::ModuleInit& init) {
    for (const char* name : {"os", "time", "asyncio", "traceback"}) init.bind_import(name);
    init.bind_from("urllib3.exceptions", "HTTPError");
    init.bind_from("selenium.webdriver.common.by", "By");
    init.bind_from("selenium.webdriver.common.keys", "Keys");
    // typed_characters in keys.cpp flattens a list with this same function, so key actions type
    // what the element typing would.
    init.bind_from("selenium.webdriver.common.utils", "keys_to_typing");
    init.bind_from("selenium.webdriver.common.action_chains", "ActionChains");
    init.bind_from("selenium.webdriver.remote.webelement", "BaseWebElement");
    init.bind_from("selenium.webdriver.remote.webelement", "WebElement");
    // The client's element module itself: it loads its attribute atom on
    // first use, so the atom is read from it when needed.
    init.bind_import("selenium.webdriver.remote.webelement", "_webelement");
    for (const char* name : {"Select", "WebDriverWait"})
        init.bind_from("selenium.webdriver.support.ui", name);
    for (const char* name : {"frame_to_be_available_and_switch_to_it", "new_window_is_opened"})
        init.bind_from("selenium.webdriver.support.expected_conditions", name);
    // Handlers elsewhere choose their course by these classes: a stale element makes
    // again_while_replaced search again, and a missing shadow root makes get_locator go on among
    // the element's descendants.
    for (const char* name :
         {"WebDriverException", "StaleElementReferenceException", "InvalidArgumentException",
          "NoSuchElementException", "ElementNotInteractableException",
          "InvalidSwitchToTargetException", "ElementClickInterceptedException",
          "NoSuchWindowException", "MoveTargetOutOfBoundsException", "TimeoutException",
          "JavascriptException", "UnexpectedAlertPresentException", "NoSuchFrameException",
          "NoSuchShadowRootException", "InvalidSelectorException"})
        init.bind_from("selenium.common.exceptions", name);
    // Only the object is bound; wait_seconds and make_wait read its attributes at each call, so
    // nothing is fixed at load time.
    init.bind_from("parameter", "CONFIG");
    init.bind_from("navicor", "WebBrowser");
    // get_locator calls an Expression with the session to obtain the real selector, and passes a
    // text starting with "scope::" through scop_selector.
    for (const char* name : {"Expression", "scop_selector", "SP", "FP", "ShadowPath"})
        init.bind_from("grammel", name);
    for (const char* name : {"is_collect", "md5File", "get_platform", "reduce", "normalize_url"})
        init.bind_from("toolkin", name);
    for (const char* name : {"TestError", "FatalError", "Status400", "Status500", "Failed",
                             "NothingError", "SelectorError", "ActionError"})
        init.bind_from("errors", name);
}

}  // namespace

TESSALY_MODULE(browsers, exec_browsers)

static void exec_browsers(tessaly::ModuleInit& init) {
    // Taken before any name is bound: lookups go by name when they are made, so functions holding
    // a copy of g still find what is bound later.
    browsers::Globals g = browsers::Globals::of(init.module);
    bind_imports(init);
    // A star import therefore brings in Browser alone; the other names remain reachable as module
    // attributes.
    init.bind("__all__", py::make_tuple("Browser"));
    init.bind("Cookies", browsers::make_cookies_class(init, g));
    init.bind("HTML_TAGS", browsers::make_html_tags());
    browsers::bind_location_functions(init, g);
    init.bind("Browser", browsers::make_browser_class(init, g));
}
