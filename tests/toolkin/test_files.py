"""File-system helpers: rMkDir, get_root_fs, udalit and md5File."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

import toolkin


def test_get_root_fs(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert toolkin.get_root_fs.__defaults__ == ("/",)
    for path in ("a/b", "/usr/lib", "", None):
        assert toolkin.get_root_fs(path) == "/"
    assert toolkin.get_root_fs(path="x", sepor="/") == "/"
    assert toolkin.get_root_fs("/usr/lib/x", "lib") == "/usr/lib"
    assert toolkin.get_root_fs("/usr", "#") == "/usr#"
    with pytest.raises(ValueError):
        toolkin.get_root_fs("/usr", "")


def test_rMkDir_creates_every_missing_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    expected = str(tmp_path / "a" / "b" / "c")
    assert toolkin.rMkDir("a/b/c") == expected
    assert os.path.isdir(expected)
    assert toolkin.rMkDir("a/b/c/") == expected
    assert toolkin.rMkDir(expected) == expected
    assert toolkin.rMkDir("x/../y") == str(tmp_path / "y")
    assert not (tmp_path / "x").exists() and (tmp_path / "y").is_dir()
    assert toolkin.rMkDir("~/z") == str(tmp_path / "~" / "z")
    # A doubled leading separator is a repeated separator like any other.
    assert toolkin.rMkDir("/" + str(tmp_path / "w")) == str(tmp_path / "w")


@pytest.mark.parametrize("path", ["", None])
def test_rMkDir_of_nothing(tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    assert toolkin.rMkDir(path) == ""
    assert list(tmp_path.iterdir()) == []


def test_rMkDir_errors(tmp_path):
    (tmp_path / "f").write_text("x")
    with pytest.raises(FileExistsError):
        toolkin.rMkDir(str(tmp_path / "f" / "x"))
    os.symlink(tmp_path / "missing", tmp_path / "dangling")
    with pytest.raises(FileExistsError):
        toolkin.rMkDir(str(tmp_path / "dangling" / "x"))
    with pytest.raises(TypeError):
        toolkin.rMkDir(b"/tmp/x")


def test_rMkDir_walks_through_a_link_to_a_directory(tmp_path):
    (tmp_path / "real").mkdir()
    os.symlink(tmp_path / "real", tmp_path / "link")
    assert toolkin.rMkDir(str(tmp_path / "link" / "sub")) == str(tmp_path / "link" / "sub")
    assert (tmp_path / "real" / "sub").is_dir()


def test_rMkDir_tolerates_a_directory_made_meanwhile(tmp_path, monkeypatch):
    # Another process creates the directory between the test and the creation.
    target = tmp_path / "race"
    real_isdir = os.path.isdir
    calls = []

    def late_isdir(p):
        if str(p) == str(target) and not calls:
            calls.append(p)
            os.mkdir(target)
            return False
        return real_isdir(p)
    monkeypatch.setattr(os.path, "isdir", late_isdir)
    assert toolkin.rMkDir(str(target / "sub")) == str(target / "sub")
    assert real_isdir(target / "sub")


class Sized:
    """An answer whose truth is its length, as a list's or a text's is."""

    def __init__(self, truth):
        self.length = int(bool(truth))

    def __len__(self):
        return self.length


def test_file_checks_take_the_truth_of_what_os_path_answers(tmp_path, monkeypatch):
    real_isdir, real_exists = os.path.isdir, os.path.exists
    monkeypatch.setattr(os.path, "isdir", lambda p: Sized(real_isdir(p)))
    monkeypatch.setattr(os.path, "exists", lambda p: Sized(real_exists(p)))
    made = toolkin.rMkDir(str(tmp_path / "a" / "b"))
    assert made == str(tmp_path / "a" / "b") and real_isdir(made)
    assert toolkin.rMkDir(made) == made              # there already: passed over
    toolkin.udalit(str(tmp_path / "a"))
    assert not real_exists(tmp_path / "a")
    toolkin.udalit(str(tmp_path / "absent"))         # nothing there: nothing to do


def make_tree(root, outside):
    (root / "d" / "e").mkdir(parents=True)
    (root / "f.txt").write_text("f")
    (root / "d" / "g.txt").write_text("g")
    (root / "d" / "e" / "h").write_text("h")
    os.symlink(outside, root / "link_out")
    os.symlink(outside / "file", root / "d" / "link_file")
    os.symlink(root / "missing", root / "dangling")


def test_udalit_tree_keeps_link_targets(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "file").write_text("keep")
    tree = tmp_path / "tree"
    tree.mkdir()
    make_tree(tree, outside)
    assert toolkin.udalit(str(tree)) is None
    assert not os.path.lexists(tree)
    assert (outside / "file").read_text() == "keep"


def test_udalit_links_files_and_collections(tmp_path):
    target = tmp_path / "target"
    target.mkdir()
    (target / "x").write_text("x")
    os.symlink(target, tmp_path / "dirlink")
    toolkin.udalit(str(tmp_path / "dirlink"))
    assert not os.path.lexists(tmp_path / "dirlink") and (target / "x").exists()

    os.symlink(tmp_path / "nowhere", tmp_path / "dangling")
    toolkin.udalit(str(tmp_path / "dangling"))
    assert os.path.islink(tmp_path / "dangling")
    toolkin.udalit(str(tmp_path / "never_was"))

    a, b, c = (tmp_path / n for n in "abc")
    a.write_text("a")
    b.mkdir()
    (b / "inner").write_text("i")
    os.symlink(target / "x", c)
    toolkin.udalit([str(a), (str(b), str(c))])
    assert not any(os.path.lexists(p) for p in (a, b, c))
    assert (target / "x").exists()
    toolkin.udalit({str(target)})
    assert not target.exists()


PERMISSIONS = """
import os, toolkin
os.mkdir("locked", 0o500)
try:
    toolkin.rMkDir("locked/x")
except PermissionError as e:
    print("rMkDir", e.filename)
os.makedirs("full/sub")
open("full/sub/f", "w").close()
os.chmod("full/sub", 0o500)
try:
    toolkin.udalit("full")
except PermissionError as e:
    print("udalit", e.filename, os.path.exists("full/sub/f"))
"""


def test_permission_errors(tmp_path):
    # Root ignores directory modes: run as an ordinary user then.
    root = os.geteuid() == 0
    base = tempfile.mkdtemp(dir="/tmp" if root else None)
    try:
        os.chmod(base, 0o777)
        shutil.copy(toolkin.__file__, base)
        result = subprocess.run(
            [sys.executable, "-c", PERMISSIONS], cwd=base, capture_output=True, text=True,
            env={"PYTHONPATH": base, "PATH": os.environ["PATH"]}, timeout=60,
            user="nobody" if root else None)
        assert result.stdout.splitlines() == [
            "rMkDir %s/locked/x" % base, "udalit full/sub/f True"], result.stderr
    finally:
        subprocess.run(["chmod", "-R", "u+rwx", base])
        shutil.rmtree(base)


def test_md5File(tmp_path):
    empty = tmp_path / "empty"
    empty.write_bytes(b"")
    assert toolkin.md5File(str(empty)) == hashlib.md5(b"").hexdigest()
    big = tmp_path / "big"
    data = os.urandom(3 * 1048576 + 17)
    big.write_bytes(data)
    assert toolkin.md5File(path=str(big)) == hashlib.md5(data).hexdigest()
    with pytest.raises(FileNotFoundError):
        toolkin.md5File(str(tmp_path / "missing"))


# Loaded into a process beside the C library: another writer that adds a file
# to the folder named BUSY_FOLDER the moment before the folder is removed
# (once), as a process writing into it meanwhile does at its worst moment.
LATE_WRITER = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int written;

static void write_into(int dirfd, const char *path) {
    const char *busy = getenv("BUSY_FOLDER");
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    if (written || !busy || strcmp(base, busy) != 0) return;
    written = 1;
    char name[4096];
    snprintf(name, sizeof name, "%s/late", path);
    int fd = openat(dirfd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

int rmdir(const char *path) {
    int (*real)(const char *) = (int (*)(const char *))dlsym(RTLD_NEXT, "rmdir");
    write_into(AT_FDCWD, path);
    return real(path);
}

int unlinkat(int dirfd, const char *path, int flags) {
    int (*real)(int, const char *, int) =
        (int (*)(int, const char *, int))dlsym(RTLD_NEXT, "unlinkat");
    if (flags & AT_REMOVEDIR) write_into(dirfd, path);
    return real(dirfd, path, flags);
}
"""

REMOVES = """
import os, sys, toolkin
try:
    toolkin.udalit(sys.argv[1])
except BaseException as e:
    print(type(e).__name__, getattr(e, "errno", None), getattr(e, "filename", None))
else:
    print("removed")
"""


@pytest.mark.parametrize("removed, busy", [("busy", "busy"), ("outer", "outer/busy")],
                         ids=["the folder itself", "a folder inside it"])
def test_a_folder_written_into_meanwhile_is_reported_not_empty(tmp_path, removed, busy):
    import errno
    if not shutil.which("cc"):
        pytest.skip("no C compiler to build the writer")
    (tmp_path / "writer.c").write_text(LATE_WRITER)
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(tmp_path / "writer.so"),
                    str(tmp_path / "writer.c"), "-ldl"], check=True)
    tree = tmp_path / "tree"
    (tree / busy / "deep").mkdir(parents=True)
    (tree / busy / "deep" / "f").write_text("f")
    (tree / busy / "g").write_text("g")
    env = dict(os.environ, LD_PRELOAD=str(tmp_path / "writer.so"), BUSY_FOLDER="busy",
               PYTHONPATH=os.path.dirname(toolkin.__file__))
    result = subprocess.run([sys.executable, "-c", REMOVES, str(tree / removed)],
                            capture_output=True, text=True, env=env, timeout=60)
    # The folder is a folder: what failed is that it was not empty, and the
    # error names it. What was in it before is gone; the late file stays.
    assert result.stdout.split() == [
        "OSError", str(errno.ENOTEMPTY), str(tree / busy)], result.stdout + result.stderr
    assert sorted(p.name for p in (tree / busy).iterdir()) == ["late"]
