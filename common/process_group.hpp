// Whether a process group still has a running member: plain C++ shared by
// the modules and the launcher's watcher (no interpreter needed).
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaly {

// Where /proc is there, a process that has ended but waits to be reaped
// does not count: an orphan's reaper may take its time, and an ended
// process writes nothing.
inline bool group_alive(pid_t id) {
    if (killpg(id, 0) != 0 && errno != EPERM) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return true;
    bool running = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid pgrp ...": the name may hold anything.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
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
