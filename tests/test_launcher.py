"""The start-up program, run from install trees of the test's own making."""
import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]

STUB = r"""
import json, os, sys
print(json.dumps({
    "orig_argv": [os.fsencode(a).hex() for a in sys.orig_argv],
    "argv": [os.fsencode(a).hex() for a in sys.argv],
    "optimize": sys.flags.optimize, "unbuffered": not sys.stdout.line_buffering and sys.stdout.buffer.__class__.__name__ != "BufferedWriter",
    "pid": os.getpid(), "cwd": os.getcwd(), "env": dict(os.environ),
}))
"""


def make_tree(base, name="opt t/ünï", python="/usr/bin/python3.11", stub=STUB):
    folder = base / name
    (folder / "python" / "bin").mkdir(parents=True)
    (folder / "tessaly").mkdir()
    if python:
        os.symlink(python, folder / "python" / "bin" / "python3")
    if stub is not None:
        (folder / "tessaly" / "main.py").write_text(stub)
    return folder


@pytest.fixture
def tree(tmp_path, tessaly_home):
    folder = make_tree(tmp_path)
    shutil.copy2(tessaly_home / "launcher", folder / "launcher")
    return folder


def run(cmd, **kw):
    kw.setdefault("capture_output", True)
    # The suite's own cache prefix (tools/test.sh) is a user setting: not here.
    kw.setdefault("env", without_cache_prefix())
    return subprocess.run(cmd, timeout=60, **kw)


def without_cache_prefix(**env):
    """This environment without the suite's cache prefix, with `env` added;
    an item given as None is left out too."""
    full = {k: v for k, v in os.environ.items() if k != "PYTHONPYCACHEPREFIX"}
    full.update(env)
    return {k: v for k, v in full.items() if v is not None}


def report(proc):
    assert proc.returncode == 0, proc.stderr
    data = json.loads(proc.stdout)
    for key in ("orig_argv", "argv"):
        data[key] = [bytes.fromhex(a) for a in data[key]]
    return data


def head(folder):
    """What the interpreter is started with: the install's bytecode cache is
    in force from its first import on."""
    base = os.fsencode(str(folder)) + b"/"
    return [base + b"python/bin/python3", b"-OO", b"-u", b"-X",
            b"pycache_prefix=" + base + b"python/bytecode", base + b"tessaly/main.py"]


def test_no_arguments(tree):
    data = report(run([str(tree / "launcher")]))
    assert data["orig_argv"] == head(tree)
    assert data["argv"] == [head(tree)[-1]]
    assert data["optimize"] == 2 and data["unbuffered"]


def test_arguments_pass_byte_for_byte(tree):
    args = [b"", b"a b", b"'\"`", b"-c", b"--help", b"-OO", b"-m", b"$HOME;|&*", b"\xff\xfe",
            "ё".encode()]
    data = report(run([os.fsencode(str(tree / "launcher")), *args]))
    assert data["orig_argv"] == head(tree) + args
    assert data["argv"][1:] == args


def test_through_symlink_relative_path_and_other_directory(tree, tmp_path):
    links = tmp_path / "elsewhere"
    links.mkdir()
    os.symlink(tree / "launcher", links / "tl")
    data = report(run(["./tl", "x", "y z"], cwd=links))
    assert data["orig_argv"] == head(tree) + [b"x", b"y z"]
    assert data["cwd"] == str(links)
    data = report(run(["whatever"], executable=str(links / "tl"), cwd="/"))
    assert data["orig_argv"][:6] == head(tree) and data["cwd"] == "/"


def test_path_and_environment_unchanged(tree, tmp_path):
    fake = tmp_path / "fakebin"
    fake.mkdir()
    (fake / "python3").write_text("#!/bin/sh\necho fake; exit 7\n")
    (fake / "python3").chmod(0o755)
    env = {"PATH": "%s:%s" % (fake, os.environ.get("PATH", "/usr/bin")), "ODD": "a b\tc",
           "LC_ALL": "C.UTF-8"}
    data = report(run([str(tree / "launcher")], env=env))
    # The one variable the launcher adds names its watcher's pipe; the entry
    # script takes it out of the environment before anything else runs.
    assert data["env"].pop("TESSALY_WATCH_FD").isdigit()
    assert data["env"] == env


def test_process_id_is_kept(tree):
    proc = subprocess.Popen([str(tree / "launcher")], stdout=subprocess.PIPE, text=True)
    out, _ = proc.communicate(timeout=60)
    assert json.loads(out)["pid"] == proc.pid


@pytest.mark.parametrize("argv0, name", [("custom", "custom"), ("/a/b/run-me", "run-me")])
def test_missing_interpreter(tmp_path, tessaly_home, argv0, name):
    folder = make_tree(tmp_path, python=None)
    shutil.copy2(tessaly_home / "launcher", folder / "launcher")
    proc = run([argv0], executable=str(folder / "launcher"))
    assert proc.returncode == 1 and proc.stdout == b""
    assert proc.stderr.decode() == (
        "%s: %s/python/bin/python3: executeFile: does not exist (No such file or directory)\n"
        % (name, folder))


def test_interpreter_without_execute_permission(tmp_path, tessaly_home):
    folder = make_tree(tmp_path, python=None)
    shutil.copy2(tessaly_home / "launcher", folder / "launcher")
    interp = folder / "python" / "bin" / "python3"
    interp.write_text("#!/bin/sh\n")
    interp.chmod(0o644)
    proc = run([str(folder / "launcher")])
    assert proc.returncode == 1 and proc.stdout == b""
    assert proc.stderr.decode() == (
        "launcher: %s: executeFile: permission denied (Permission denied)\n" % interp)


def test_missing_entry_script_is_the_interpreters_to_report(tmp_path, tessaly_home):
    folder = make_tree(tmp_path, stub=None)
    shutil.copy2(tessaly_home / "launcher", folder / "launcher")
    proc = run([str(folder / "launcher")])
    assert proc.returncode == 2
    assert b"can't open file" in proc.stderr


def test_installed_launcher_runs_the_installed_entry_script(tessaly_home):
    proc = run([str(tessaly_home / "launcher"), "--version"])
    assert b"executeFile" not in proc.stderr
    assert proc.returncode in (0, 1, 2)


# What a start imports is read from the install's bytecode cache at the -OO
# level the launcher runs at, also where the user may not write bytecode.
CACHED = ("import sys, requests, urllib3, selenium.webdriver; "
          "print(sys.pycache_prefix); print(requests.__cached__); print(selenium.webdriver.__cached__)")


@pytest.mark.parametrize("env", [{"PYTHONDONTWRITEBYTECODE": None},
                                 {"PYTHONDONTWRITEBYTECODE": "1"}], ids=["", "no-write"])
def test_start_reads_the_installs_bytecode(tessaly_home, env):
    proc = run([str(tessaly_home / "python" / "bin" / "python3"), "-OO", "-c", CACHED],
               env=without_cache_prefix(**env))
    assert proc.returncode == 0, proc.stderr
    prefix, *cached = proc.stdout.decode().split()
    assert Path(prefix) == tessaly_home / "python" / "bytecode"
    for path in cached:
        assert path.startswith(prefix) and path.endswith(".opt-2.pyc") and Path(path).is_file()


def test_the_install_step_compiles_what_a_start_imports(tessaly_home, tmp_path):
    # The step run on its own into an empty cache: runs reading the install's
    # cache write it too, so the cache the tests share proves nothing here.
    python = str(tessaly_home / "python" / "bin" / "python3")
    proc = run([python, "-OO", "-X", "pycache_prefix=%s" % tmp_path,
                str(ROOT / "cmake" / "bytecode.py"), str(tessaly_home / "tessaly" / "main.py")])
    assert proc.returncode == 0, proc.stderr
    where = run([python, "-OO", "-X", "pycache_prefix=%s" % tmp_path, "-c",
                 "import importlib.util as u\n"
                 "for name in ('requests', 'urllib3', 'selenium.webdriver.remote.webdriver'):\n"
                 "    print(u.cache_from_source(u.find_spec(name).origin))"],
                env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    cached = where.stdout.decode().split()
    assert len(cached) == 3
    for path in cached:
        assert path.startswith(str(tmp_path)) and Path(path).is_file(), path


def test_a_cache_prefix_of_the_user_stays(tessaly_home, tmp_path):
    proc = run([str(tessaly_home / "python" / "bin" / "python3"), "-OO", "-c",
                "import sys; print(sys.pycache_prefix)"],
               env=dict(os.environ, PYTHONPYCACHEPREFIX=str(tmp_path)))
    assert proc.stdout.decode().strip() == str(tmp_path)


# The modules the interpreter reads before `site` runs (encodings) come from
# the cache folder in force from the start.
CACHE_STUB = r"""
import encodings, json, sys
print(json.dumps({"orig_argv": sys.orig_argv, "prefix": sys.pycache_prefix,
                  "encodings": encodings.__cached__}))
"""


@pytest.mark.parametrize("users", [False, True], ids=["install's", "user's"])
def test_the_cache_folder_is_in_force_from_the_first_import(tmp_path, tessaly_home, users):
    folder = make_tree(tmp_path, stub=CACHE_STUB)
    shutil.copy2(tessaly_home / "launcher", folder / "launcher")
    expected = tmp_path / "user cache" if users else folder / "python" / "bytecode"
    env = without_cache_prefix(PYTHONPYCACHEPREFIX=str(expected)) if users else None
    proc = run([str(folder / "launcher")], env=env or without_cache_prefix())
    assert proc.returncode == 0, proc.stderr
    data = json.loads(proc.stdout)
    assert data["prefix"] == str(expected)
    assert data["encodings"].startswith(str(expected) + "/")
    if users:  # nothing to add: the interpreter takes it from the environment
        argv = [a.encode() for a in data["orig_argv"]]
        assert argv == [head(folder)[0], b"-OO", b"-u", head(folder)[-1]]


@pytest.fixture
def own_cache_install(tessaly_home, tmp_path):
    """An install whose interpreter folder, with its bytecode cache, is a copy
    of the shared one's (the rest are links to it)."""
    root = tmp_path / "install"
    root.mkdir()
    shutil.copy2(tessaly_home / "launcher", root / "launcher")
    shutil.copytree(tessaly_home / "python", root / "python", symlinks=True)
    for name in ("modules", "tessaly", "extensions"):
        os.symlink(tessaly_home / name, root / name)
    return root


def cache_entry(root, module):
    """The source of `module` and its cache entry in the install at `root`."""
    code = "import importlib, sys; m = importlib.import_module(sys.argv[1]); print(m.__file__, m.__cached__)"
    proc = run([str(root / "python" / "bin" / "python3"), "-OO", "-X",
                "pycache_prefix=%s" % (root / "python" / "bytecode"), "-c", code, module])
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.decode().split()


def stamp(cached):
    """The source modification time the cache entry was written for."""
    return int.from_bytes(Path(cached).read_bytes()[8:12], "little")


# A module read before `site` runs, and one the entry script imports.
@pytest.mark.parametrize("module", ["encodings", "requests"])
@pytest.mark.parametrize("env", [{"PYTHONDONTWRITEBYTECODE": None},
                                 {"PYTHONDONTWRITEBYTECODE": "1"}], ids=["", "no-write"])
def test_a_stale_cache_entry_is_rewritten_at_the_next_start(own_cache_install, module, env):
    root = own_cache_install
    source, cached = cache_entry(root, module)
    assert cached.startswith(str(root / "python" / "bytecode") + "/")
    # As when Debian updates the interpreter's modules: the entry was written
    # for a source of another time.
    data = bytearray(Path(cached).read_bytes())
    data[8:12] = (12345).to_bytes(4, "little")
    Path(cached).write_bytes(bytes(data))
    proc = run([str(root / "launcher"), "--version"], env=without_cache_prefix(**env))
    assert b"Traceback" not in proc.stderr, proc.stderr
    assert stamp(cached) == int(os.stat(source).st_mtime) & 0xFFFFFFFF


# The watcher is the process beside the run that holds the other end of the
# pipe named by the variable.
WATCHER_STUB = r"""
import json, os, time
inode = os.fstat(int(os.environ["TESSALY_WATCH_FD"])).st_ino

def watchers():
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fds = os.listdir("/proc/%s/fd" % pid)
            links = [os.readlink("/proc/%s/fd/%s" % (pid, fd)) for fd in fds]
            if int(pid) != os.getpid() and "pipe:[%d]" % inode in links:
                with open("/proc/%s/comm" % pid) as comm, open("/proc/%s/cmdline" % pid, "rb") as cmd:
                    found.append([comm.read(), cmd.read().hex()])
        except OSError:
            pass
    return found

# A watcher not yet scheduled since its start may still show the launcher's.
deadline = time.monotonic() + 10
while watchers() != [["tessaly-watch\n", b"tessaly-watch\0".hex()]] and time.monotonic() < deadline:
    time.sleep(0.05)
print(json.dumps(watchers()))
"""


@pytest.mark.parametrize("argv, env", [
    (["{launcher}", "a", "b c"], None),
    # Arguments shorter than the name: it runs on over the environment.
    (["./launcher"], {"ODD": "a b"}),
], ids=["a path and arguments", "a short name alone"])
def test_the_watcher_goes_by_a_name_of_its_own(tmp_path, tessaly_home, argv, env):
    folder = make_tree(tmp_path, stub=WATCHER_STUB)
    shutil.copy2(tessaly_home / "launcher", folder / "launcher")
    argv = [a.format(launcher=folder / "launcher") for a in argv]
    proc = run(argv, executable=str(folder / "launcher"), cwd=folder,
               env=env or without_cache_prefix())
    assert proc.returncode == 0, proc.stderr
    assert json.loads(proc.stdout) == [["tessaly-watch\n", b"tessaly-watch\0".hex()]]
