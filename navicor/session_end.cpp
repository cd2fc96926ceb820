// How a session ends. A local driver starts in a process group of its own,
// which the browser and its helpers join: quitting waits, bounded, for that
// group to empty and kills what is left, so a browser whose driver died, or
// that still writes after the quit returned, goes with it. The forced end
// (force_quit) kills the group at once; it is what cuts a command short.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "navicor.hpp"
#include "process_group.hpp"

namespace navicor {

namespace {

constexpr double kQuitGrace = 5.0;    // for the browser to end after its driver's quit
constexpr double kKillWait = 5.0;     // for killed processes to be gone
constexpr double kFolderWait = 2.0;   // for a folder that is still being written

// Whether the group still has a running member. The scan reads every
// process's entry under /proc and touches no Python object: the other
// threads run meanwhile.
bool group_running(pid_t id) {
    py::gil_scoped_release nogil;
    return tessaly::group_alive(id);
}

// Waits up to `seconds` for the group to empty; the driver, our child, is
// reaped on the way (a zombie would keep the group). The ending itself is
// never cut short by a stop: its pauses are plain ones.
bool group_ended(py::handle process, pid_t id, double seconds) {
    tessaly::Poll poll(seconds);
    for (;;) {
        process.attr("poll")();
        if (!group_running(id)) return true;
        if (poll.expired()) return false;
        py::gil_scoped_release nogil;
        usleep(20000);
    }
}

// Ends the session's processes; those still running after `grace` seconds
// are killed.
void end_processes(py::object self, double grace) {
    py::object process = tessaly::attr_or(self, "_driver_process", py::none());
    if (process.is_none()) return;
    self.attr("_driver_process") = py::none();
    pid_t id = process.attr("pid").cast<pid_t>();
    if (!(grace > 0 && group_ended(process, id, grace))) {
        killpg(id, SIGKILL);
        // A group that will not go stays the watcher's to end.
        if (!group_ended(process, id, kKillWait)) return;
    }
    release_group(id);
}

int errno_of(py::error_already_set& e) {
    py::object value = tessaly::attr_or(e.value(), "errno", py::none());
    return value.is_none() ? 0 : value.cast<int>();
}

// A folder the browser still writes into refills while it is emptied: it is
// tried again for a short while; any other failure is the true one.
void remove_folder(const Globals& g, py::object folder) {
    if (!tessaly::truth(folder)) return;
    tessaly::Poll poll(kFolderWait);
    for (;;) {
        try {
            g["udalit"](folder);
            return;
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_OSError) || errno_of(e) != ENOTEMPTY || poll.expired()) throw;
        }
        tessaly::sleep(0.05);
    }
}

void stop_quietly(py::handle target, const char* method) {
    try {
        target.attr(method)();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
}

}  // namespace

void note_driver_process(const Globals& g, py::object self, py::object driver) {
    self.attr("_driver_process") = py::none();
    py::object service = tessaly::attr_or(driver, "service", py::none());
    py::object process = tessaly::attr_or(service, "process", py::none());
    py::object pid = tessaly::attr_or(process, "pid", py::none());
    if (!PyLong_Check(pid.ptr())) return;
    pid_t id = pid.cast<pid_t>();
    // Only a group of its own is ever signalled: never the run's.
    if (id > 0 && getpgid(id) == id && id != getpgrp()) {
        self.attr("_driver_process") = process;
        watch_group(g, id, py::str(""));
    }
}

void remove_session_folders(const Globals& g, py::object self) {
    std::optional<py::error_already_set> first;
    for (const char* field : {"_download_dir", "_cache_dir"}) {
        try {
            remove_folder(g, tessaly::attr_or(self, field, py::str("")));
        } catch (py::error_already_set& e) {
            if (!first) first = std::move(e);
        }
    }
    release_claims(g, self);
    if (first) throw std::move(*first);
}

py::object quit_session(const Globals& g, py::object self) {
    py::object driver = tessaly::attr_or(self, "_driver", py::none());
    py::object process = tessaly::attr_or(self, "_driver_process", py::none());
    // A driver that has died leaves its browser running: no use waiting.
    double grace = !process.is_none() && !process.attr("poll")().is_none() ? 0.0 : kQuitGrace;
    try {
        if (tessaly::truth(driver)) driver.attr("quit")();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) {
            force_quit(g, self);
            throw;
        }
        grace = 0.0;  // cannot be quit: ended by force
    }
    self.attr("_driver") = py::none();
    end_processes(self, grace);
    remove_session_folders(g, self);
    return py::none();
}

void force_quit(const Globals& g, py::object self) {
    py::object driver = tessaly::attr_or(self, "_driver", py::none());
    bool local = !tessaly::attr_or(self, "_driver_process", py::none()).is_none();
    self.attr("_driver") = py::none();
    end_processes(self, 0.0);
    if (tessaly::truth(driver)) {
        // The killed driver's service only closes its pipes; a hub session is
        // asked to quit, bounded by the hub's own time limit.
        if (local) stop_quietly(driver.attr("service"), "stop");
        else stop_quietly(driver, "quit");
    }
    remove_session_folders(g, self);
}

}  // namespace navicor
