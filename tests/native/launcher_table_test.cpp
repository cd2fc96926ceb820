/*
 * Pins the launcher's error text at two levels: the word chosen for an errno number, and the whole
 * line built from a program name, a path, an operation and an errno. The numbers are written out
 * as Linux errno values, and the expected lines also contain the system's own message in
 * parentheses.
 */
#include <gtest/gtest.h>

#include "failure.hpp"

TEST(LauncherKindWord, Table) {
    struct Case { int err; const char* kind; };
    // Several numbers may share a word, as 1 and 13 do. The rows ending in "failed" cover the
    // fallback, including 0, a negative number and 4000.
    const Case cases[] = {
        {1, "permission denied"}, {13, "permission denied"}, {122, "permission denied"},
        {2, "does not exist"}, {113, "does not exist"}, {4, "interrupted"},
        {5, "hardware fault"}, {7, "resource exhausted"}, {109, "resource exhausted"},
        {8, "invalid argument"}, {107, "invalid argument"}, {26, "resource busy"},
        {17, "already exists"}, {115, "already exists"}, {18, "unsupported operation"},
        {99, "unsupported operation"}, {20, "inappropriate type"}, {74, "inappropriate type"},
        {25, "illegal operation"}, {32, "resource vanished"}, {116, "resource vanished"},
        {39, "unsatisfied constraints"}, {62, "timeout"}, {110, "timeout"},
        {71, "protocol error"}, {14, "failed"}, {41, "failed"}, {44, "failed"},
        {59, "failed"}, {103, "failed"}, {117, "failed"}, {121, "failed"}, {123, "failed"},
        {0, "failed"}, {-1, "failed"}, {4000, "failed"},
    };
    // EXPECT lets the loop go on after a mismatch, so the number is printed to tell which row
    // failed.
    for (const Case& c : cases) EXPECT_STREQ(launcher::kind_word(c.err), c.kind) << c.err;
}

TEST(LauncherFailureLine, NameFromArgvZero) {
    EXPECT_EQ(launcher::failure_line("/opt/t/launcher", "/opt/t/python/bin/python3",
                                     "executeFile", 2),
              "launcher: /opt/t/python/bin/python3: executeFile: does not exist "
              "(No such file or directory)\n");
    // A name without a slash is used whole.
    EXPECT_EQ(launcher::failure_line("run", "/p", "executeFile", 13),
              "run: /p: executeFile: permission denied (Permission denied)\n");
    // A null program name leaves the field empty but keeps its colon.
    EXPECT_EQ(launcher::failure_line(nullptr, "/proc/self/exe", "readSymbolicLink", 2),
              ": /proc/self/exe: readSymbolicLink: does not exist (No such file or directory)\n");
    // Nothing follows the last slash, so the name is empty here too.
    EXPECT_EQ(launcher::failure_line("a/b/", "/p", "executeFile", 8),
              ": /p: executeFile: invalid argument (Exec format error)\n");
}
