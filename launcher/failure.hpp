// The launcher's one-line failure report.
#pragma once
#include <string>

namespace launcher {

// The kind word for an error number (Linux x86-64 numbering).
const char* kind_word(int err);

// "<name>: <path>: <operation>: <kind> (<strerror>)\n", name being argv[0]
// after its last "/" (empty without an argv[0]).
std::string failure_line(const char* argv0, const std::string& path, const char* operation,
                         int err);

}  // namespace launcher
