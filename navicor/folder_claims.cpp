// Session folders a run can tell from a user's: beside each one lies a
// marker, `.<name>.lock`, that its session holds locked while it lives (the
// kernel drops the lock when the process ends, however it ends). A run at
// its start removes the session folders whose markers nobody holds; nothing
// else in the folder is looked at.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "navicor.hpp"

namespace navicor {

namespace {

constexpr size_t kNameLength = 36;  // a uuid in its text form
const char kSuffix[] = ".lock";

std::string fs_bytes(const Globals& g, py::handle path) {
    py::bytes b = g["os"].attr("fsencode")(path);
    return std::string(b);
}

bool is_session_name(const std::string& s) {
    if (s.size() != kNameLength) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The session folder a marker's name stands for; "" for any other name.
std::string folder_of_marker(const std::string& name) {
    const size_t suffix = sizeof(kSuffix) - 1;
    if (name.size() != 1 + kNameLength + suffix || name[0] != '.' ||
        name.compare(1 + kNameLength, suffix, kSuffix) != 0)
        return "";
    std::string folder = name.substr(1, kNameLength);
    return is_session_name(folder) ? folder : "";
}

// The marker opened and locked, or -1 (errno set). Only a regular file is
// one, opened without waiting whatever lies under its name. A marker that
// another run removed between the open and the lock is a file nobody sees:
// it does not count.
int lock_marker(const std::string& path, int create) {
    int fd = open(path.c_str(), create | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat held, named;
    errno = 0;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        int err = errno == 0 ? ESTALE : errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

py::object marker_path(const Globals& g, py::handle folder) {
    py::object p = g["os"].attr("path");
    py::str name = p.attr("basename")(folder);
    return p.attr("join")(p.attr("dirname")(folder), py::str(".") + name + py::str(kSuffix));
}

py::dict claims_of(py::object self, bool make) {
    py::object held = tessaly::attr_or(self, "_claims", py::none());
    if (py::isinstance<py::dict>(held)) return held;
    py::dict made;
    if (make) self.attr("_claims") = made;
    return made;
}

}  // namespace

void claim_folder(const Globals& g, py::object self, py::object folder) {
    py::object marker = marker_path(g, folder);
    py::dict claims = claims_of(self, true);
    if (claims.contains(marker)) return;  // download and cache folder in one root
    std::string path = fs_bytes(g, marker);
    int fd = -1;
    for (int tries = 0; tries < 3 && fd < 0; ++tries) fd = lock_marker(path, O_CREAT);
    if (fd < 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, marker.ptr());
        throw py::error_already_set();
    }
    claims[marker] = py::int_(fd);
}

void release_claims(const Globals& g, py::object self) {
    py::dict claims = claims_of(self, false);
    py::object p = g["os"].attr("path");
    for (auto item : tessaly::dict_items(claims)) {
        py::object marker = py::reinterpret_borrow<py::object>(item.first);
        std::string name = py::str(p.attr("basename")(marker));
        py::object folder = p.attr("join")(p.attr("dirname")(marker), folder_of_marker(name));
        // A folder that could not be removed keeps its marker: the next run
        // removes it.
        if (!tessaly::truth(p.attr("lexists")(folder))) unlink(fs_bytes(g, marker).c_str());
        close(item.second.cast<int>());
    }
    claims.clear();
}

void clear_stale_folders(const Globals& g, py::object root) {
    py::object os = g["os"];
    if (!py::isinstance<py::str>(root) || !tessaly::truth(root) ||
        !tessaly::truth(os.attr("path").attr("isdir")(root)))
        return;
    for (py::handle entry : os.attr("listdir")(root)) {
        // By the name's bytes: a name that is no UTF-8 text is no marker.
        std::string folder = folder_of_marker(fs_bytes(g, entry));
        if (folder.empty()) continue;
        py::object marker = os.attr("path").attr("join")(root, entry);
        int fd = lock_marker(fs_bytes(g, marker), 0);
        if (fd < 0) continue;  // its session lives
        try {
            g["udalit"](os.attr("path").attr("join")(root, folder));
            unlink(fs_bytes(g, marker).c_str());
        } catch (py::error_already_set& e) {
            close(fd);
            // A folder that cannot be removed now is tried again by the next run.
            if (e.matches(PyExc_OSError)) continue;
            throw;
        }
        close(fd);
    }
}

}  // namespace navicor
