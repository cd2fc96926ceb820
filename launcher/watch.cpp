#include "watch.hpp"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "process_group.hpp"

namespace launcher {

namespace {

constexpr auto kKillWait = std::chrono::seconds(5);  // for killed groups to be gone

struct Group {
    std::string folder;              // the driver's own, maybe ""
    unsigned long long started = 0;  // its leader's start, 0 where unknown
};
using Groups = std::map<pid_t, Group>;

// One record of the run: "+<group> <folder>" or "-<group>".
void note(Groups& groups, const std::string& record) {
    if (record.size() < 2 || (record[0] != '+' && record[0] != '-')) return;
    char* end = nullptr;
    long id = std::strtol(record.c_str() + 1, &end, 10);
    // Never the watcher's own group, nor "every process" (0, negative).
    if (id <= 1 || id == getpgrp()) return;
    pid_t group = static_cast<pid_t>(id);
    if (record[0] == '-') {
        groups.erase(group);
        return;
    }
    // Only a group of its own: a driver that leads its group when told of.
    if (getpgid(group) != group) return;
    std::string folder = *end == ' ' ? std::string(end + 1) : std::string();
    Group& known = groups[group];
    // Told again of a number it knows: the driver that leads it now.
    known.started = tessaly::start_time(group);
    if (!folder.empty()) known.folder = folder;
}

// Whether the group's number now leads another process: a driver whose end
// the run never told may have gone long ago, and its number with it. While
// a group has members its number is no new process's.
bool taken_again(pid_t group, const Group& known) {
    unsigned long long now = tessaly::start_time(group);
    return known.started != 0 && now != 0 && now != known.started;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;  // what cannot be removed is passed over
}

// Only a folder of this user, never what a link points to.
void remove_folder(const std::string& folder) {
    struct stat st;
    if (folder.size() < 2 || folder[0] != '/' || lstat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return;
    nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void end_groups(Groups& groups) {
    for (auto it = groups.begin(); it != groups.end();) {
        if (taken_again(it->first, it->second)) {
            remove_folder(it->second.folder);
            it = groups.erase(it);
            continue;
        }
        killpg(it->first, SIGKILL);
        ++it;
    }
    auto until = std::chrono::steady_clock::now() + kKillWait;
    for (const auto& [group, known] : groups) {
        while (tessaly::group_alive(group) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A browser may still write into its folder while it goes.
        remove_folder(known.folder);
    }
}

// The watcher's descriptors: the pipe's read end, and the null device as
// its standard three, so that no reader of the run's output waits on it.
int settle(int in) {
    int held = fcntl(in, F_DUPFD, 3);
    if (held < 0) _exit(1);
    for (int fd = 0; fd < 3; ++fd) close(fd);
    if (in > 2) close(in);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd < 3; ++fd)
            if (null != fd) dup2(null, fd);
        if (null > 2) close(null);
    }
    close_range(static_cast<unsigned>(held) + 1, ~0U, 0);
    close_range(3, static_cast<unsigned>(held) - 1, 0);
    return held;
}

[[noreturn]] void watch(int in) {
    setsid();
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // Keeps no folder busy; where it cannot, the folder stays busy, no more.
    int ignored = chdir("/");
    (void)ignored;
    in = settle(in);
    Groups groups;
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
            note(groups, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    end_groups(groups);
    _exit(0);
}

}  // namespace

int start_watcher() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    // The write end above the standard three: a launcher started with one
    // of them closed must not write its output into the pipe.
    int out = fcntl(ends[1], F_DUPFD, 3);
    close(ends[1]);
    if (out < 0) {
        close(ends[0]);
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        close(out);
        // A grandchild: no parent of the watcher waits for it.
        pid_t watcher = fork();
        if (watcher == 0) watch(ends[0]);
        _exit(watcher < 0 ? 1 : 0);
    }
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        if (out >= 0) close(out);
        return -1;
    }
    return out;
}

}  // namespace launcher
