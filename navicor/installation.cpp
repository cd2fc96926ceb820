// Choosing the version to install, the platform installation hooks, and
// `install`: download an archive with a progress bar and unpack it.
#include "navicor.hpp"

namespace navicor {

namespace {

py::object install_browser(const Globals& g, py::object self) {
    // Settles `_version` first and then hands over to a platform hook. A wanted version that is in
    // the list, or any given version when the list is empty, skips both branches below and is kept
    // as written.
    py::object available = self.attr("available_versions")();
    py::object wanted = self.attr("version");
    py::object error = g["InstallError"];
    if (!tessaly::truth(wanted) || wanted.equal(py::str("latest"))) {
        if (!tessaly::truth(available))
            tessaly::raise_instance(error, py::str("Невозможно получить актуальную версию браузера"));
        self.attr("_version") = newest_version(g, available);
    } else if (tessaly::truth(available) && !tessaly::contains(available, wanted)) {
        // A partial version is completed: "120" against "119.0.5", "120.0.1" and "120.0.9" keeps
        // the last two and settles on "120.0.9".
        py::list matching;
        for (py::handle v : available)
            if (tessaly::truth(v.attr("startswith")(wanted))) matching.append(v);
        if (!tessaly::truth(matching)) {
            py::list texts;
            for (py::handle v : available) texts.append(py::str(v));
            tessaly::raise_instance(error, py::str("Невозможно установить версию ") + py::str(wanted) +
                                               py::str(" браузера ") +
                                               py::str(self.attr("browser_name")) +
                                               py::str(". Доступные версии: ") +
                                               py::str(", ").attr("join")(texts));
        }
        self.attr("_version") = newest_version(g, matching);
    }
    py::object platform = g["get_platform"]();
    // The version is read again here because the branches above may have replaced it; the folder
    // must carry the full number, not "latest" or "120".
    py::object install_path = g["os"].attr("path").attr("join")(
        g["CONFIG"].attr("BROWSERS_DIR"), self.attr("browser_name"), self.attr("version"));
    // The hook's own result is returned. Any platform other than the two named here goes to the
    // Windows hook.
    if (platform.equal(py::str("linux64"))) return self.attr("linux_install_browser")(install_path);
    if (platform.equal(py::str("mac-x64"))) return self.attr("mac_install_browser")(install_path);
    return self.attr("windows_install_browser")(install_path);
}

void no_install_hook(const Globals& g, py::handle self) {
    tessaly::raise_instance(g["InstallError"],
                            format("Локальная установка броузера %s не предусмотрена расширением.",
                                   self.attr("browser_name")));
}

// Permission bits an unpacked member may keep: no set-id, sticky, or
// group and other write bits.
constexpr long kMemberMode = 0755;

// Where an archive member would land; members and links must stay inside
// the installation folder (this interpreter's tarfile has no filter).
class Unpacker {
public:
    Unpacker(const Globals& g, py::object install_path)
        : g_(g), path_(g["os"].attr("path")), install_path_(std::move(install_path)) {
        // Resolved once, because inside() compares real paths. If "/opt" is a link to "/mnt/opt",
        // the folder "/opt/b" has to be known as "/mnt/opt/b", or each member would seem to lie
        // outside.
        root_ = path_.attr("realpath")(install_path_);
    }

    // Absolute names, drive letters and ".." components are refused.
    void check_name(py::handle name) const {
        py::str text(name);
        // Backslashes count as separators too, so "a\..\b" yields a ".." part. Whole parts are
        // compared: a file called "a..b" is accepted.
        py::object parts = text.attr("replace")("\\", "/").attr("split")("/");
        bool bad = tessaly::truth(text.attr("startswith")(py::make_tuple("/", "\\"))) ||
                   tessaly::truth(path_.attr("isabs")(text)) ||
                   tessaly::contains(parts, py::str(".."));
        // Catches "C:x", which isabs does not call absolute on a POSIX system. The length test
        // comes first, as a name of one character has no index 1.
        if (!bad && py::len(text) >= 2 && py::str(text[py::int_(1)]).equal(py::str(":"))) bad = true;
        if (bad) refuse(name);
    }
    // The physical place, links already on disk followed.
    void check_inside(py::handle name, py::handle target) const {
        if (!inside(target)) refuse(name);
    }
    bool inside(py::handle target) const {
        // realpath also takes a path that does not exist yet: the existing part is resolved and
        // the rest appended, so a target can be tested before it is written.
        py::object real = path_.attr("realpath")(target);
        py::object sep = g_["os"].attr("sep");
        // The separator matters: with root "/opt/b", the path "/opt/b2/x" starts with the root's
        // text but not with "/opt/b/".
        return real.equal(root_) || tessaly::truth(real.attr("startswith")(root_ + sep));
    }
    // A link made later can turn an earlier one outward ("b" -> "c/.." and
    // then "c" -> "."): once all are on disk, each must still stay inside.
    void check_links(py::list links) const {
        // Entries are pairs of member name and path on disk. Outward links are all removed before
        // the error is raised, so none stays behind; the error names the first.
        py::object first = py::none();
        for (py::handle entry : py::iter(links)) {
            py::tuple pair = py::reinterpret_borrow<py::tuple>(entry);
            if (inside(pair[1])) continue;
            g_["os"].attr("unlink")(pair[1]);
            if (first.is_none()) first = pair[0];
        }
        if (!first.is_none()) refuse(first);
    }
    py::object join(py::handle name) const { return path_.attr("join")(install_path_, name); }
    // Every link now in the folder, whatever member made it: tarfile turns a
    // hard link to a link not yet resolvable into a symbolic link of its own.
    void check_links_on_disk() const {
        py::object os = g_["os"];
        py::list outward;
        for (py::handle level : os.attr("walk")(install_path_)) {
            py::tuple entry = py::reinterpret_borrow<py::tuple>(level);
            // os.walk gives a link to a folder among the folder names (1), and a link to a file or
            // to nothing among the file names (2), so both lists are needed. It does not descend
            // into links by itself.
            for (int i : {1, 2}) {
                for (py::handle name : entry[i]) {
                    py::object full = path_.attr("join")(entry[0], name);
                    if (tessaly::truth(path_.attr("islink")(full)) && !inside(full)) outward.append(full);
                }
            }
        }
        if (outward.empty()) return;
        // Removal waits until the walk is over, and every outward link goes before the refusal, as
        // in check_links.
        for (py::handle full : py::iter(outward)) os.attr("unlink")(full);
        refuse(path_.attr("relpath")(outward[0], install_path_));
    }

    // Call this right before the member is extracted: the checks depend on the links on disk at
    // that moment. It also rewrites the member's mode and owner, which extraction then applies.
    void check_tar_member(py::handle member) const {
        py::object name = member.attr("name");
        check_name(name);
        // Device nodes and pipes are refused whatever their name; the message is the same as for a
        // member that leaves the folder.
        if (tessaly::truth(member.attr("ischr")()) || tessaly::truth(member.attr("isblk")()) ||
            tessaly::truth(member.attr("isfifo")()))
            refuse(name);
        py::object target = join(name);
        check_inside(name, target);
        if (tessaly::truth(member.attr("issym")())) {
            py::object link = member.attr("linkname");
            if (tessaly::truth(path_.attr("isabs")(link))) refuse(name);
            // A symbolic link is read from the folder it lies in: "lib/a" pointing to "../b" lands
            // on "b" in the root and passes, while "../../b" leaves it and is refused.
            check_inside(name, path_.attr("join")(path_.attr("dirname")(target), link));
        } else if (tessaly::truth(member.attr("islnk")())) {
            py::object link = member.attr("linkname");
            // A hard link names another member, counted from the top of the archive and not from
            // the link's folder, so it has to pass the same name rules as a member.
            check_name(link);
            check_inside(name, join(link));
        }
        // No set-id bits and no owners from the archive, also when run as
        // root; nobody but the owner may write the browser's files.
        member.attr("mode") = py::object(member.attr("mode")) & py::int_(kMemberMode);
        // The owner becomes the user and group running this process.
        member.attr("uid") = g_["os"].attr("getuid")();
        member.attr("gid") = g_["os"].attr("getgid")();
        member.attr("uname") = py::str("");
        member.attr("gname") = py::str("");
    }

    // Zip entries record Unix permission bits in their upper external bits.
    void keep_zip_mode(py::handle info, py::handle written) const {
        long attr = info.attr("external_attr").cast<long>();
        // With external_attr 0x81ED0000 the shift leaves 0x81ED, which is octal 0100755: type
        // 0100000, a regular file, with permissions 0755.
        long mode = (attr >> 16) & 0xFFFF;
        long type = mode & 0170000;
        // Type 0 means that the archive recorded none. Permissions of 0 are ignored as well, since
        // applying them would leave a file nobody could open; it keeps the mode it was created
        // with.
        if ((type == 0 || type == 0100000) && (mode & 0777))
            g_["os"].attr("chmod")(written, py::int_(mode & kMemberMode));
    }

    [[noreturn]] void refuse(py::handle name) const {
        tessaly::raise_instance(g_["InstallError"],
                                format("Элемент архива %s выходит за каталог установки", name));
    }

private:
    // Held by reference: the globals must outlive the object. Both users make it as a local
    // variable within one call.
    const Globals& g_;
    py::object path_;
    py::object install_path_;
    py::object root_;
};

// An empty `files` unpacks the whole archive; otherwise it maps member names to destination paths,
// and just those members are written.
void unzip(const Globals& g, py::object archive, py::object install_path, py::dict files) {
    Unpacker unpacker(g, install_path);
    tessaly::Closing zf_guard(g["ZipFile"](archive));
    const py::object& zf = zf_guard.get();
    {
        if (files.empty()) {
            py::list infos = zf.attr("infolist")();
            // All names are checked in a pass of their own, so one bad entry stops the work before
            // anything is written.
            for (py::handle info : py::iter(infos)) {
                py::object name = info.attr("filename");
                unpacker.check_name(name);
                unpacker.check_inside(name, unpacker.join(name));
            }
            for (py::handle info : py::iter(infos)) {
                // extract returns the path it really wrote, which may differ from the stored name
                // because zipfile cleans names. The mode is set by hand since zipfile does not
                // restore it.
                py::object written = zf.attr("extract")(info, install_path);
                if (!tessaly::truth(info.attr("is_dir")())) unpacker.keep_zip_mode(info, written);
            }
        } else {
            py::list names = zf.attr("namelist")();
            py::object open = tessaly::builtin("open");
            for (auto item : tessaly::dict_items(files)) {
                py::object member = py::reinterpret_borrow<py::object>(item.first);
                py::object dest = py::reinterpret_borrow<py::object>(item.second);
                if (!names.contains(member)) tessaly::raise_builtin(PyExc_FileExistsError, member);
                // The member is read before the destination is opened: opening with "wb" empties
                // the file, and a failed read should not cost the old contents.
                py::object data = zf.attr("read")(member);
                tessaly::Closing out(open(dest, "wb"));
                out.get().attr("write")(data);
                out.close();
                unpacker.keep_zip_mode(zf.attr("getinfo")(member), dest);
            }
        }
    }
    zf_guard.close();
}

void untar(const Globals& g, py::object archive, py::object install_path, py::dict files) {
    Unpacker unpacker(g, install_path);
    // Mode "r" lets tarfile detect the compression itself, so the archive's suffix plays no part
    // here.
    tessaly::Closing tf_guard(g["tarfile"].attr("open")(archive, "r"));
    const py::object& tf = tf_guard.get();
    py::list links;    // symbolic links left in the install folder
    py::list folders;  // folders whose attributes wait for their contents
    {
        if (files.empty()) {
            // Member by member, so links unpacked earlier count in the checks.
            for (py::handle member : tf) {
                unpacker.check_tar_member(member);
                py::object name = member.attr("name");
                // A folder gets its mode once its contents are in: a
                // read-only one could not be filled otherwise.
                bool folder = tessaly::truth(member.attr("isdir")());
                // Folders are written without their attributes and noted in `folders`; the loop at
                // the end supplies them.
                tf.attr("extract")(member, install_path, py::arg("set_attrs") = !folder);
                if (folder) folders.append(member);
                if (tessaly::truth(member.attr("issym")()))
                    links.append(py::make_tuple(name, unpacker.join(name)));
            }
        } else {
            for (auto item : tessaly::dict_items(files)) {
                py::object name = py::reinterpret_borrow<py::object>(item.first);
                py::object dest = py::reinterpret_borrow<py::object>(item.second);
                // getmember raises KeyError when the archive has no such member.
                py::object member = tf.attr("getmember")(name);
                unpacker.check_tar_member(member);
                tf.attr("extract")(member, install_path);
                // A member whose destination equals its name stays where it was unpacked; any
                // other is moved to `dest`. Just a link that stayed in place is noted for
                // check_links.
                if (!name.equal(dest)) g["os"].attr("rename")(unpacker.join(name), dest);
                else if (tessaly::truth(member.attr("issym")()))
                    links.append(py::make_tuple(name, unpacker.join(name)));
            }
        }
        // The link checks come before the folder attributes: they may have to unlink entries,
        // which a folder already made read-only would prevent.
        unpacker.check_links(links);
        unpacker.check_links_on_disk();
        // Deepest first, as the interpreter's extractall does.
        py::object by_name = py::module_::import("operator").attr("attrgetter")("name");
        // A name sorts after its own prefix, so in reverse order "a/b" comes before "a". A parent
        // that loses its access bits thus no longer stands in the way of its children.
        folders.attr("sort")(py::arg("key") = by_name, py::arg("reverse") = true);
        for (py::handle member : py::iter(folders)) {
            py::object name = member.attr("name");
            py::object path = unpacker.join(name);
            // Checked again because links unpacked after the folder may have changed where its
            // path leads, and the calls below act on that path.
            unpacker.check_inside(name, path);
            // The false is tarfile's numeric_owner. Owner and group were already replaced in
            // check_tar_member, and the mode set below was cut down there.
            tf.attr("chown")(member, path, false);
            tf.attr("utime")(member, path);
            tf.attr("chmod")(member, path);
        }
    }
    tf_guard.close();
}

py::str sha256_of(py::handle path) {
    py::object digest = py::module_::import("hashlib").attr("sha256")();
    tessaly::Closing f(tessaly::builtin("open")(path, "rb"));
    while (true) {
        // Blocks of 1 << 20 bytes (1 MiB) keep a large archive out of memory; an empty read marks
        // the end of the file.
        py::bytes block = f.get().attr("read")(1 << 20);
        if (!py::len(block)) break;
        digest.attr("update")(block);
    }
    f.close();
    return digest.attr("hexdigest")();
}

// The archive's file name: the last segment of the URL's path, never its
// user part or query (a password or a signed URL's token would end up in
// messages and on disk). "" when there is none, "." and ".." included.
py::object archive_name(py::handle url) {
    py::object path = py::module_::import("urllib.parse").attr("urlsplit")(url).attr("path");
    py::str text(path);
    // For "/dl/Chrome.ZIP" rfind gives 3 and the slice from 4 gives "chrome.zip". Without a slash
    // rfind gives -1, so the slice starts at 0 and takes the whole text. Lower case lets install
    // compare the suffix simply.
    py::object name =
        text[py::slice(text.attr("rfind")("/").cast<Py_ssize_t>() + 1, PY_SSIZE_T_MAX, 1)]
            .attr("lower")();
    // Joined to a folder, these would mean the folder itself or its parent instead of a file in
    // it.
    if (name.equal(py::str(".")) || name.equal(py::str(".."))) return py::str("");
    return name;
}

void remove_quietly(const Globals& g, py::handle path) {
    try {
        g["os"].attr("remove")(path);
    } catch (py::error_already_set& e) {
        // A file already gone is an OSError too and is passed over; anything else goes on to the
        // caller.
        if (!e.matches(PyExc_OSError)) throw;
    }
}

}  // namespace

// Runs in a fixed order: check the arguments, derive the archive's name, take its lock, download,
// compare the checksum, unpack, remove the archive. `locks` must be one dict shared by all
// callers, or the lock protects nothing.
py::object install(const Globals& g, py::dict locks, py::object url, py::object install_path,
                   py::object install_files, py::object sha256) {
    py::dict files = tessaly::truth(install_files) ? py::dict(install_files) : py::dict();
    py::object error = g["InstallError"];
    if (!tessaly::truth(url) || !tessaly::truth(install_path))
        tessaly::raise_instance(error, py::str("Отсутствует ссылка или путь установки"));
    py::object name;
    try {
        name = archive_name(py::str(url));
    } catch (py::error_already_set& e) {
        // urlsplit raises ValueError on a malformed address. The name is then left empty, so this
        // case ends in the same error as an address without a file name.
        if (!e.matches(PyExc_ValueError)) throw;  // not a URL at all
        name = py::str("");
    }
    if (!tessaly::truth(name))
        tessaly::raise_instance(error, py::str("Неверная ссылка ") + tessaly::mask_password(url));
    py::object config = g["CONFIG"];
    py::object archive = g["os"].attr("path").attr("join")(config.attr("BROWSERS_DIR"), name);
    // Two installs of one archive at once would write the same file.
    py::object lock = locks.attr("setdefault")(g["os"].attr("path").attr("abspath")(archive),
                                               py::module_::import("threading").attr("Lock")());
    // setdefault returns the Lock stored first for this absolute path and ignores the new one if
    // there already is one. It is held until the function ends, as unpacking reads the same file
    // that the download writes.
    tessaly::LockGuard held(lock);
    {
        py::print(py::str("\n Загружаю: ") + name);
        py::cpp_function progress(
            [g](py::object total, py::object count) {
                g["print_progress"](total, count, g["CONFIG"].attr("WIDTH_CONSOLE"));
            },
            py::name("progress"));
        py::object done;
        try {
            // Folder and name are passed separately and must join to the same path as `archive`,
            // which the steps below read.
            done = g["download"](url, config.attr("BROWSERS_DIR"), name, progress);
        } catch (py::error_already_set& e) {
            // The address may carry a password, so it is taken out of the error before that goes
            // further.
            tessaly::scrub_address(e.value(), url);
            throw;
        }
        if (!tessaly::truth(done))
            tessaly::raise_instance(error,
                                    py::str("Не удалось загрузить файл ") + tessaly::mask_password(url));
        // Compared before anything is unpacked; None skips the check. Stripping and lower case let
        // " AB12 " match the lower-case digest that hexdigest returns.
        if (!sha256.is_none()) {
            py::object expected = py::str(sha256).attr("strip")().attr("lower")();
            if (!sha256_of(archive).equal(expected)) {
                // The rejected file is removed before the error is raised, so it does not stay
                // among the browsers.
                remove_quietly(g, archive);
                tessaly::raise_instance(
                    error, format("Контрольная сумма архива %s не совпадает с ожидаемой", name));
            }
        }
        // The folder is made only after the download and the checksum have passed, so a failure up
        // to here leaves no empty installation behind.
        g["rMkDir"](install_path);
        // Only the last suffix counts: "b.zip" goes to unzip, while "b.tar.gz" gives "gz" and goes
        // to untar, as does every other name.
        py::object suffix = py::str(name).attr("rsplit")(".", 1)[py::int_(-1)];
        if (suffix.equal(py::str("zip"))) unzip(g, archive, install_path, files);
        else untar(g, archive, install_path, files);
        // A failed removal is passed over, because the browser is already installed by then.
        remove_quietly(g, archive);
    }
    return install_path;
}

void add_installation(ClassBuilder& b, const Globals& g) {
    py::cpp_function choose([g](py::object self) { return install_browser(g, self); },
                            py::name("install_browser"));
    // The cache is keyed by `self`, so a second call on the same object returns the path without
    // installing again. Errors are not cached, so a failed install can be repeated. The cache also
    // keeps up to 128 objects alive.
    b.value("install_browser", g["lru_cache"](py::int_(128))(choose));
    // Each hook refuses by default; an extension overrides those for the platforms it can install
    // on.
    for (const char* hook : {"linux_install_browser", "mac_install_browser", "windows_install_browser"})
        b.method(hook, [g](py::object self, py::object install_path) { no_install_hook(g, self); });
    // With this empty list "latest" ends in an error, while a version given in full goes to the
    // platform hook unchecked.
    b.method("available_versions", [](py::object self) { return py::list(); });
}

}  // namespace navicor
