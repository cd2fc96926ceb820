/*
 * Turns an error number into the single line the launcher prints when it cannot go on. The number
 * is used twice: kind_word sorts it into a broad category, and strerror adds the system's own
 * wording in parentheses. Nothing here prints or reads errno, so the caller passes in the number
 * it saved.
 */
#include "failure.hpp"

#include <cstring>

namespace launcher {

const char* kind_word(int err) {
    // The cases are bare Linux x86-64 numbers, so the grouping does not hold where errno values
    // differ.
    switch (err) {
    case 1: case 13: case 27: case 30: case 122:
        return "permission denied";
    case 2: case 3: case 6: case 10: case 42: case 61: case 64: case 101: case 111:
    case 112: case 113:
        return "does not exist";
    case 4:
        return "interrupted";
    case 5:
        return "hardware fault";
    case 7: case 11: case 12: case 23: case 24: case 28: case 31: case 37: case 63:
    case 87: case 90: case 105: case 109:
        return "resource exhausted";
    case 8: case 9: case 15: case 22: case 33: case 36: case 40: case 60: case 84:
    case 88: case 89: case 107:
        return "invalid argument";
    case 16: case 26: case 35: case 98:
        return "resource busy";
    case 17: case 106: case 114: case 115:
        return "already exists";
    case 18: case 19: case 29: case 34: case 38: case 72: case 92: case 94: case 95:
    case 96: case 97: case 99:
        return "unsupported operation";
    case 20: case 21: case 74:
        return "inappropriate type";
    case 25: case 66: case 108:
        return "illegal operation";
    case 32: case 43: case 67: case 70: case 78: case 100: case 102: case 104: case 116:
        return "resource vanished";
    case 39: case 69:
        return "unsatisfied constraints";
    case 62: case 110:
        return "timeout";
    case 71: case 91: case 93:
        return "protocol error";
    // Any number not listed, 0 included, still gets a word, so the line keeps its shape.
    default:
        return "failed";
    }
}

std::string failure_line(const char* argv0, const std::string& path, const char* operation,
                         int err) {
    std::string name;
    if (argv0) {
        // "/opt/app/run" gives "run", and a name without a slash is kept whole. A null argv0
        // leaves the name empty, so the line then starts with ": ".
        const char* slash = std::strrchr(argv0, '/');
        name = slash ? slash + 1 : argv0;
    }
    std::string line = name;
    line += ": ";
    line += path;
    line += ": ";
    line += operation;
    line += ": ";
    line += kind_word(err);
    line += " (";
    line += std::strerror(err);
    line += ")\n";
    return line;
}

}  // namespace launcher
