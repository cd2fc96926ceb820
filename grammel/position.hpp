// Where the user's statement stands: tests, scripts and every command record
// the file and line of the statement in a test file that built them.
#pragma once
#include "common.hpp"

namespace grammel {

namespace py = pybind11;

struct SourcePosition {
    py::object filename;  // a text; "" when no frame qualifies
    py::object lineno;    // an int, or a SourceLine read when first asked;
                          // "" when no frame qualifies
};

// The line of a frame, computed when first read: the interpreter finds a
// line by scanning the code's line table from its start, so computing it at
// once for every statement of a long test module costs the square of the
// module's length. Holds the code object and the instruction offset.
struct SourceLine {
    py::object code;
    int offset;
};

// The line of a stored position: a SourceLine's line number, anything else
// as it is.
py::object line_number(py::handle lineno);

// What the property `lineno` gives for a stored `_lineno`: a SourceLine
// becomes its line number (written back, so it is computed once), anything
// else is given as stored.
py::object read_lineno(py::handle self);

// Registers the SourceLine type (once per process).
void register_source_line(py::handle module);

// What an empty CONFIG.TEST_CONFIG_PATH means: a command then records no
// position (the stack is not read); a test or a script takes the innermost
// frame of any existing file, as every name begins with the empty text.
enum class EmptySetting { no_position, any_file };

// The innermost frame of the current call stack whose file exists (a regular
// file), is not this module's own file and whose name begins with the text of
// CONFIG.TEST_CONFIG_PATH; no such frame gives two empty texts. C++ code
// pushes no frames, so the caller's frame comes first.
SourcePosition source_position(EmptySetting empty = EmptySetting::no_position);

}  // namespace grammel
