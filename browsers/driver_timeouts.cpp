// The script time-out of a session's WebDriver, set only when it changes:
// every page script asks for its time-out before it runs and for the
// configured one after it, and most ask for the one the driver already has,
// a round trip each time.
#include "browsers.hpp"

namespace browsers {

void set_script_timeout(py::handle driver, py::handle seconds, bool always) {
    // What the session has is what its connection last saw set, by anyone:
    // a driver whose connection notes nothing is set every time.
    if (!always && tessaly::has_script_timeout(driver, seconds)) return;
    driver.attr("set_script_timeout")(seconds);
}

}  // namespace browsers
