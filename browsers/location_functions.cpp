// The module functions of element location, bound in the order of the
// module's namespace; each binder lives in the file of its concern.
#include "browsers.hpp"
#include "location.hpp"

namespace browsers {

namespace {

using Binder = void (*)(ModuleInit&, const Globals&);

// A line per file: waits.cpp, selectors.cpp, locator.cpp, element_wait.cpp
// (two lines), properties.cpp, and waits.cpp again.
const Binder kBinders[] = {
    &bind_abs_or_default,
    &bind_is_css, &bind_sep_idx_selector, &bind_get_str_locator,
    &bind_get_locator,
    &bind_value_in_element, &bind_wait_element_property, &bind_wait_element,
    &bind_wait_all_elements_located,
    &bind_default_property, &bind_get_property_method,
    &bind_probe, &bind_poll_until_all,
};

}  // namespace

void bind_location_functions(ModuleInit& init, const Globals& g) {
    for (Binder bind : kBinders) bind(init, g);
}

}  // namespace browsers
