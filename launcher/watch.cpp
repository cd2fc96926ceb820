#include "watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "process_group.hpp"

namespace launcher {

namespace {

constexpr auto kKillWait = std::chrono::seconds(5);  // for killed groups to be gone

// Its own name, not the launcher's: whoever ends every "launcher" by name
// must not take the watchers of the runs with it.
constexpr const char* kName = "tessaly-watch";

struct Group {
    unsigned long long started = 0;  // its leader's start, 0 where unknown
};
using Groups = std::map<pid_t, Group>;

// A folder as it was when told of: only that one is removed, not another
// made under its name since.
struct Folder {
    dev_t device = 0;
    ino_t inode = 0;
};
using Folders = std::map<std::string, Folder>;

struct Told {
    Groups groups;
    Folders folders;
    // Named, to be made at once: the run may be killed before it says it
    // made them. Only an empty one is taken: nothing was put into it.
    std::set<std::string> named;
};

// Only a folder of this user, never what a link points to.
bool own_folder(const std::string& folder, struct stat& st) {
    return folder.size() >= 2 && folder[0] == '/' && lstat(folder.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

void note_folder(Folders& folders, const std::string& folder) {
    struct stat st;
    if (own_folder(folder, st)) folders[folder] = Folder{st.st_dev, st.st_ino};
}

// One record of the run: "+<group> <folder>", "+<group>", "-<group>", or
// a folder of its own: "?<folder>" (about to be made), "+<folder>" (made,
// told before anything is put into it) and "-<folder>" (removed by the
// run, or never made).
void note(Told& told, const std::string& record) {
    if (record.size() < 2 || (record[0] != '+' && record[0] != '-' && record[0] != '?')) return;
    bool adds = record[0] == '+';
    if (record[1] == '/') {
        std::string folder = record.substr(1);
        told.named.erase(folder);
        if (record[0] == '?') told.named.insert(folder);
        else if (adds) note_folder(told.folders, folder);
        else told.folders.erase(folder);
        return;
    }
    if (record[0] == '?') return;
    char* end = nullptr;
    long id = std::strtol(record.c_str() + 1, &end, 10);
    // A folder told with its group stays the watcher's, whatever became of
    // the group: a driver that died at once may have filled it already.
    if (adds && *end == ' ') note_folder(told.folders, std::string(end + 1));
    // Never the watcher's own group, nor "every process" (0, negative).
    if (id <= 1 || id == getpgrp()) return;
    pid_t group = static_cast<pid_t>(id);
    if (!adds) {
        told.groups.erase(group);
        return;
    }
    // Only a group of its own: a driver that leads its group when told of.
    if (getpgid(group) != group) return;
    // Told again of a number it knows: the driver that leads it now.
    told.groups[group].started = tessaly::start_time(group);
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

void remove_folder(const std::string& folder, const Folder& known) {
    struct stat st;
    if (!own_folder(folder, st) || st.st_dev != known.device || st.st_ino != known.inode) return;
    nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void wait_for(const Groups& groups) {
    auto until = std::chrono::steady_clock::now() + kKillWait;
    for (const auto& entry : groups)
        while (tessaly::group_alive(entry.first) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void end_groups(Groups& groups) {
    for (auto it = groups.begin(); it != groups.end();) {
        if (taken_again(it->first, it->second)) {
            it = groups.erase(it);
            continue;
        }
        killpg(it->first, SIGKILL);
        ++it;
    }
    wait_for(groups);
}

// Whether the process of this /proc entry, one of this user's, runs with
// one of `wanted` in its environment.
bool runs_with(const char* pid, const std::set<std::string>& wanted) {
    std::string dir = std::string("/proc/") + pid;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid()) return false;
    std::ifstream environment(dir + "/environ", std::ios::binary);
    for (std::string entry; std::getline(environment, entry, '\0');)
        if (wanted.count(entry)) return true;
    return false;
}

// The drivers started into the folders still listed, found by the session
// folder their environment names: a run killed between a
// driver's start and telling its group leaves them unknown otherwise. A
// driver whose start was under way shows that environment only once its
// program runs, some moments after the run's end: looked for again a few
// times.
void end_strays(const Folders& folders) {
    if (folders.empty()) return;
    std::set<std::string> wanted;
    for (const auto& entry : folders) wanted.insert("TESSALY_SESSION_FOLDER=" + entry.first);
    Groups strays;
    for (int pause : {0, 20, 80, 200, 500}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        DIR* proc = opendir("/proc");
        if (!proc) return;
        while (dirent* entry = readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
            if (pid == getpid() || !runs_with(entry->d_name, wanted)) continue;
            pid_t group = getpgid(pid);
            if (group == pid && group > 1 && group != getpgrp()) {
                killpg(group, SIGKILL);
                strays[group];
            } else {
                kill(pid, SIGKILL);
            }
        }
        closedir(proc);
    }
    wait_for(strays);
}

// The watcher's name, as /proc and ps show it: the thread's name, and the
// command line over the launcher's arguments. Where they are too short for
// it, it runs on into the environment's texts that follow them, which the
// watcher never reads.
void take_name(int argc, char** argv) {
    prctl(PR_SET_NAME, kName, 0, 0, 0);
    if (argc < 1 || !argv[0]) return;
    const size_t wanted = std::strlen(kName);
    char* start = argv[0];
    char* args_end = start;
    for (int i = 0; i < argc && argv[i] == args_end; ++i) args_end += std::strlen(argv[i]) + 1;
    char* end = args_end;
    for (char** env = environ; env && *env == end && end <= start + wanted; ++env)
        end += std::strlen(*env) + 1;
    size_t length = std::min(wanted, static_cast<size_t>(end - start) - 1);
    std::memset(start, 0, static_cast<size_t>(end - start));
    std::memcpy(start, kName, length);
    // A last byte of the arguments that is no longer zero tells the kernel
    // to show the command line up to its first zero: the name alone.
    if (start + length + 1 < args_end) args_end[-1] = ' ';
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

[[noreturn]] void watch(int in, int argc, char** argv) {
    setsid();
    take_name(argc, argv);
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
    Told told;
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
            note(told, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    end_groups(told.groups);
    end_strays(told.folders);
    // Every folder told of and not removed by the run: a browser may have
    // written into it while it went.
    for (const auto& [folder, known] : told.folders) remove_folder(folder, known);
    struct stat st;
    for (const auto& folder : told.named)
        if (own_folder(folder, st)) rmdir(folder.c_str());
    _exit(0);
}

}  // namespace

int start_watcher(int argc, char** argv) {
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
        if (watcher == 0) watch(ends[0], argc, argv);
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
