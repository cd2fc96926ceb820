// The label of a command status on an action line: a colour, the status
// padded to the column width, and white again for the coloured ones.
#include "report.hpp"

namespace report {

namespace {

const char* const WHITE = "\x1b[37m";

struct StatusColour {
    const char* status;
    const char* colour;
};

// Compared in this order; the first equal status decides.
const StatusColour COLOURED[] = {
    {"PASSED", "\x1b[32m"},  {"WARNING", "\x1b[38;5;11m"}, {"TIMEOUT", "\x1b[31m"},
    {"FAILED", "\x1b[31m"},  {"FATAL", "\x1b[31m"},         {"ERROR", "\x1b[31m"},
};

}  // namespace

py::object status_color(const Globals& g, py::object status) {
    // A longer status stays whole: the column shifts rather than lose letters.
    py::object padded = py::str(status).attr("ljust")(7);
    py::object statuses = g["COMMAND_STATUS"];
    for (const StatusColour& c : COLOURED)
        if (equals(status, statuses.attr(c.status)))
            return py::str(c.colour) + padded + py::str(WHITE);
    return py::str(WHITE) + padded;
}

}  // namespace report
