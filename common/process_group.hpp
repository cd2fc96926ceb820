// Process groups as /proc shows them: plain C++ shared by the modules and
// the launcher's watcher (no interpreter needed).
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaly {

// The fields of /proc/<pid>/stat after the process name, from the state
// on; "" where it cannot be read.
inline std::string stat_fields(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return "";
    // "pid (name) state ppid pgrp ...": the name may hold anything.
    auto close = line.rfind(')');
    return close == std::string::npos ? "" : line.substr(close + 1);
}

// When the process started, in clock ticks since the boot; 0 where that
// cannot be told (no such process, no /proc).
inline unsigned long long start_time(pid_t pid) {
    std::istringstream fields(stat_fields(std::to_string(pid)));
    std::string skipped;
    for (int i = 0; i < 19; ++i)  // from the state to the start time
        if (!(fields >> skipped)) return 0;
    unsigned long long ticks = 0;
    return fields >> ticks ? ticks : 0;
}

// Whether the group still has a running member. Where /proc is there, a
// process that has ended but waits to be reaped does not count: an
// orphan's reaper may take its time, and an ended process writes nothing.
inline bool group_alive(pid_t id) {
    if (killpg(id, 0) != 0 && errno != EPERM) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return true;
    bool running = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::istringstream fields(stat_fields(entry->d_name));
        char state = 0;
        long parent = 0, group = 0;
        if (!(fields >> state >> parent >> group)) continue;
        if (group == id && state != 'Z' && state != 'X') {
            running = true;
            break;
        }
    }
    closedir(proc);
    return running;
}

}  // namespace tessaly
