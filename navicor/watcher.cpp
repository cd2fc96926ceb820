// The run's watcher, which the launcher starts: the process groups of the
// local drivers are told to it as they start and as they end, so that
// whatever ends the launcher, its drivers and browsers end with it. Outside
// the launcher there is no watcher and nothing is told.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "error_state.hpp"
#include "navicor.hpp"

namespace navicor {

namespace {

constexpr const char* kWatchVariable = "TESSALY_WATCH_FD";

// The write end of the watcher's pipe, -1 without one. A plain number: it
// outlives a failed import of the module, which took the variable already.
int watch_fd = -1;
bool looked = false;

// Said once, when the watcher is found gone (killed by someone): the run
// goes on, but nothing ends its drivers any more if it is killed.
void say_watcher_gone() {
    tessaly::KeptError kept;
    try {
        py::object err = py::module_::import("sys").attr("stderr");
        err.attr("write")(py::str("tessaly: наблюдатель прогона завершился; если прогон будет "
                                  "убит, его драйверы и браузеры останутся работать\n"));
        err.attr("flush")();
    } catch (py::error_already_set&) {
        // No standard error to say it on: the run goes on all the same.
    }
}

// One record, written whole under the GIL so that none interleaves with
// another thread's; a watcher that is gone is told nothing more.
void tell_watcher(std::string record) {
    if (watch_fd < 0) return;
    record.push_back('\0');
    size_t done = 0;
    while (done < record.size()) {
        ssize_t n = write(watch_fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(watch_fd);
            watch_fd = -1;
            say_watcher_gone();
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The path's bytes, or "" for one that a record cannot carry (the next
// run's start removes such a folder).
std::string record_path(const Globals& g, py::handle folder) {
    if (!PyUnicode_Check(folder.ptr()) || !tessaly::truth(folder)) return "";
    py::bytes path = g["os"].attr("fsencode")(folder);
    std::string bytes(path);
    return bytes.find('\0') == std::string::npos ? bytes : "";
}

bool is_watch_pipe(int fd) {
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && fstat(fd, &st) == 0 &&
           S_ISFIFO(st.st_mode);
}

// A process forked from the run (a helper of the test's own, as
// multiprocessing makes it) holds no copy: the pipe closes when the run's
// own process ends, whatever outlives it.
void forget_in_child() {
    if (watch_fd >= 0) close(watch_fd);
    watch_fd = -1;
}

}  // namespace

void take_watch_pipe(const Globals& g) {
    if (looked) return;
    looked = true;
    // Taken out of the environment: no program the run starts may write
    // into a descriptor of that number.
    py::object text = g["os"].attr("environ").attr("pop")(kWatchVariable, py::none());
    if (!PyUnicode_Check(text.ptr())) return;
    // A value that is no UTF-8 (undecodable bytes of the environment) is no
    // number the launcher wrote.
    Py_ssize_t size = 0;
    const char* raw = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (!raw) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) throw py::error_already_set();
        PyErr_Clear();
        return;
    }
    std::string digits(raw, static_cast<size_t>(size));
    char* end = nullptr;
    long fd = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || fd < 3 || fd > 65535) return;
    int id = static_cast<int>(fd);
    if (!is_watch_pipe(id) || fcntl(id, F_SETFD, FD_CLOEXEC) != 0) return;
    if (pthread_atfork(nullptr, nullptr, forget_in_child) != 0) {
        close(id);
        return;
    }
    watch_fd = id;
}

void watch_group(const Globals& g, pid_t group, py::handle folder) {
    if (watch_fd < 0 || group <= 1) return;
    std::string record = "+" + std::to_string(group);
    std::string path = record_path(g, folder);
    if (!path.empty()) record += " " + path;
    tell_watcher(record);
}

// Only an absolute path: a record of a folder starts with its "/".
void watch_folder(const Globals& g, py::handle folder, char kind) {
    if (watch_fd < 0) return;
    std::string path = record_path(g, folder);
    if (!path.empty() && path[0] == '/') tell_watcher(kind + path);
}

void release_group(pid_t group) {
    if (group > 1) tell_watcher("-" + std::to_string(group));
}

}  // namespace navicor
