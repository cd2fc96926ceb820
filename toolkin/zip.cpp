// Zip archive helpers: list the members, copy one member out into a file.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

// Opens the archive afresh for each call and closes it before returning, also on failure.
py::object open_archive(const Globals& g, py::handle zip_archive) {
    return g["ZipFile"](zip_archive);
}

}  // namespace

py::object get_zip_files(const Globals& g, py::object zip_archive) {
    return with_open(open_archive(g, zip_archive),
                     [](py::object archive) { return archive.attr("namelist")(); });
}

// The target is opened last, so a member that cannot be opened leaves an existing file at path
// untouched. Closing runs inward out: target, member, archive.
void copy_to_zip(const Globals& g, py::object zip_archive, py::object file_name, py::object path) {
    with_open(open_archive(g, zip_archive), [&](py::object archive) {
        return with_open(archive.attr("open")(file_name), [&](py::object member) {
            return with_open(tessaly::builtin("open")(path, "wb"),
                             [&](py::object target) {
                                 // The write count is returned only because with_open stores its
                                 // body's result, which cannot be void.
                                 return target.attr("write")(member.attr("read")());
                             });
        });
    });
}

}  // namespace toolkin
