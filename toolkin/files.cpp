// File-system helpers: directory creation, tree removal, the root of a
// path and the MD5 digest of a file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

py::object ospath(const Globals& g) { return g["os"].attr("path"); }

// The path joined to the current directory and normalised by its text.
// abspath keeps a leading "//" on POSIX hosts; it is a repeated separator.
py::object absolute_form(const Globals& g, py::handle path) {
    py::object absolute = ospath(g).attr("abspath")(path);
    py::object sep = g["os"].attr("sep");
    if (sep.equal(py::str("/")) &&
        truth(absolute.attr("startswith")("//")))
        absolute = absolute[py::slice(py::int_(1), py::none(), py::none())];
    return absolute;
}

struct FsError {
    int err;
    std::string path;
};

[[noreturn]] void raise_fs(const FsError& e) {
    py::object name = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(e.path.data(), static_cast<Py_ssize_t>(e.path.size())));
    if (!name) throw py::error_already_set();
    errno = e.err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

std::string join(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::optional<FsError> remove_tree_at(int dirfd, const std::string& path);

// Unlinks `name` inside `dirfd`; an entry that has vanished is no error.
std::optional<FsError> unlink_entry(int dirfd, const char* name, const std::string& path) {
    if (unlinkat(dirfd, name, 0) == 0 || errno == ENOENT) return std::nullopt;
    return FsError{errno, path};
}

// Removes the directory entry `name` of `dirfd`, depth first. The directory
// is opened without following links, so a directory swapped for a link in
// the middle of the walk is unlinked as a link, never entered.
std::optional<FsError> remove_dir_entry(int dirfd, const char* name, const std::string& path) {
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP || errno == ENOTDIR) return unlink_entry(dirfd, name, path);
        return FsError{errno, path};
    }
    if (auto e = remove_tree_at(fd, path)) return e;
    if (unlinkat(dirfd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return std::nullopt;
    // Swapped for a file meanwhile: removed as one. Any other failure (a
    // directory written into meanwhile is not empty) is the one reported.
    if (errno == ENOTDIR) return unlink_entry(dirfd, name, path);
    return FsError{errno, path};
}

// Empties the open directory `fd` (taken over and closed here).
std::optional<FsError> remove_tree_at(int fd, const std::string& path) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int err = errno;
        close(fd);
        return FsError{err, path};
    }
    std::optional<FsError> result;
    for (;;) {
        errno = 0;
        struct dirent* ent = readdir(dir);
        if (!ent) {
            if (errno) result = FsError{errno, path};
            break;
        }
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        std::string child = join(path, name);
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            result = FsError{errno, child};
            break;
        }
        result = S_ISDIR(st.st_mode) ? remove_dir_entry(dirfd(dir), name, child)
                                     : unlink_entry(dirfd(dir), name, child);
        if (result) break;
    }
    closedir(dir);
    return result;
}

std::string fs_bytes(const Globals& g, py::handle path) {
    py::bytes b = g["os"].attr("fsencode")(path);
    return std::string(b);
}

}  // namespace

py::object get_root_fs(const Globals& g, py::object path, py::object sepor) {
    if (!truth(path)) path = py::str(".");
    py::object absolute = absolute_form(g, path);
    py::list pieces = absolute.attr("split")(sepor);
    return py::object(pieces[0]) + sepor;
}

py::object make_dirs(const Globals& g, py::object path) {
    if (!truth(path)) return py::str("");
    py::object os = g["os"];
    py::object isdir = os.attr("path").attr("isdir");
    py::object joinp = os.attr("path").attr("join");
    py::object absolute = absolute_form(g, path);
    py::object current = g["get_root_fs"](path);
    for (py::handle piece : absolute.attr("split")(os.attr("sep"))) {
        current = joinp(current, piece);
        if (truth(isdir(current))) continue;
        try {
            os.attr("mkdir")(current);
        } catch (py::error_already_set& e) {
            // Another process may have made it between the test and the creation.
            if (e.matches(PyExc_FileExistsError) && truth(isdir(current))) continue;
            throw;
        }
    }
    return absolute;
}

void remove_path(const Globals& g, py::object path) {
    if (is_collect(path)) {
        tessaly::RecursionGuard guard(" in udalit");
        for (py::handle item : path) remove_path(g, py::reinterpret_borrow<py::object>(item));
        return;
    }
    // A link whose target is missing counts as nothing and stays.
    if (!truth(ospath(g).attr("exists")(path))) return;
    std::string target = fs_bytes(g, path);
    std::optional<FsError> err;
    {
        py::gil_scoped_release nogil;
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) err = FsError{errno, target};
        } else if (S_ISDIR(st.st_mode)) {
            int fd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ELOOP || errno == ENOTDIR) {
                    if (unlink(target.c_str()) != 0 && errno != ENOENT)
                        err = FsError{errno, target};
                } else if (errno != ENOENT) {
                    err = FsError{errno, target};
                }
            } else if (!(err = remove_tree_at(fd, target)) && rmdir(target.c_str()) != 0 &&
                       errno != ENOENT) {
                if (errno != ENOTDIR)
                    err = FsError{errno, target};
                else if (unlink(target.c_str()) != 0 && errno != ENOENT)
                    err = FsError{errno, target};
            }
        } else if (unlink(target.c_str()) != 0 && errno != ENOENT) {
            err = FsError{errno, target};
        }
    }
    if (err) raise_fs(*err);
}

py::object file_md5(const Globals& g, py::object path) {
    py::object digest = g["hashlib"].attr("md5")();
    with_open(tessaly::builtin("open")(path, "rb"), [&](py::object f) {
        py::int_ block(1048576);
        for (;;) {
            py::bytes chunk = f.attr("read")(block);
            if (PyBytes_GET_SIZE(chunk.ptr()) == 0) break;
            digest.attr("update")(chunk);
        }
        return true;
    });
    return digest.attr("hexdigest")();
}

static auto call_wrapped(py::object self, py::args args, py::kwargs kwargs) {
    return self.attr("__wrapped__")(*args, **kwargs);
}

static auto describe_function(py::object self) {
    return py::str("<function {}>").format(self.attr("__qualname__"));
}

py::object with_defaults(py::handle module, const char* name, py::object fn,
                         py::tuple defaults) {
    // A plain callable class whose instance carries the attributes of a
    // Python function that the builtin function type cannot hold.
    py::object cls = tessaly::ClassBuilder(module, "function")
                         .method("__call__", &call_wrapped)
                         .method("__repr__", &describe_function)
                         .build();
    py::object obj = cls();
    obj.attr("__wrapped__") = fn;
    obj.attr("__name__") = py::str(name);
    obj.attr("__qualname__") = py::str(name);
    obj.attr("__module__") = module.attr("__name__");
    obj.attr("__doc__") = fn.attr("__doc__");
    obj.attr("__defaults__") = defaults;
    return obj;
}

}  // namespace toolkin
