// Where the user's statement stands: tests, scripts and every command record
// the file and line of the statement in a test file that built them.
#pragma once
#include "common.hpp"

namespace grammel {

namespace py = pybind11;

struct SourcePosition {
    py::object filename;  // a text; "" when no frame qualifies
    py::object lineno;    // an int; "" when no frame qualifies
};

// The innermost frame of the current call stack whose file exists (a regular
// file), is not this module's own file and whose name begins with the text of
// CONFIG.TEST_CONFIG_PATH. An empty setting, or no such frame, gives two
// empty texts. C++ code pushes no frames, so the caller's frame comes first.
SourcePosition source_position();

}  // namespace grammel
