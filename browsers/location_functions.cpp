// The module functions of element location, bound in the order of the
// module's namespace; each binder lives in the file of its concern.
#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

namespace {

using Binder = void (*)(ModuleInit&, const Globals&);

const Binder kBinders[] = {
    &bind_none_abs,                   // waits.cpp
    &bind_is_css,                     // selectors.cpp
    &bind_sep_idx_selector,           // selectors.cpp
    &bind_get_str_locator,            // selectors.cpp
    &bind_get_locator,                // locator.cpp
    &bind_value_in_element,           // element_wait.cpp
    &bind_wait_element_properti,      // element_wait.cpp
    &bind_wait_element,               // element_wait.cpp
    &bind_wait_all_elements_located,  // element_wait.cpp
    &bind_default_properti,           // properties.cpp
    &bind_get_property_method,        // properties.cpp
    &bind_probe,                      // waits.cpp
    &bind_list_untul,                 // waits.cpp
};

}  // namespace

void bind_location_functions(ModuleInit& init, const Globals& g) {
    for (Binder bind : kBinders) bind(init, g);
}

}  // namespace browsers
