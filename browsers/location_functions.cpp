// The module functions of element location, bound in their fixed order. Each
// comes from the file of its concern; this file only keeps the order.
#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

void bind_location_functions(ModuleInit& init, const Globals& g) {
    bind_none_abs(init, g);             // waits.cpp
    bind_is_css(init, g);               // selectors.cpp
    bind_sep_idx_selector(init, g);     // selectors.cpp
    bind_get_str_locator(init, g);      // selectors.cpp

    // ---- locator resolution, wait conditions and element properties: their
    //      binders go here, in this order ----
    //   get_locator, value_in_element, wait_element_properti, wait_element,
    //   wait_all_elements_located, default_properti, get_property_method
    bind_get_locator(init, g);                // locator.cpp
    bind_value_in_element(init, g);           // element_wait.cpp
    bind_wait_element_properti(init, g);      // element_wait.cpp
    bind_wait_element(init, g);               // element_wait.cpp
    bind_wait_all_elements_located(init, g);  // element_wait.cpp
    bind_default_properti(init, g);           // properties.cpp
    bind_get_property_method(init, g);        // properties.cpp

    bind_probe(init, g);                // waits.cpp
    bind_list_untul(init, g);           // waits.cpp
}

}  // namespace browsers
