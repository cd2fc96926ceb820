"""Runs ended from outside as terminals, CI runners and careless steps end
them: the launcher killed, its process group killed or hung up, a signal the
interpreter does not catch, a step that leaves the process. Each run is
started in a process group of its own, as a terminal or a runner starts it;
whatever ends it, no driver or browser of the run is left running and its
temporary folder is left empty."""
import contextlib
import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time

import pytest

from support.chrome import chromium_binary
from support.copy_events import EVENTS_REPORTER, read_events
from support.private_install import plain
from support.processes import describe, process_tree, still_running
from support.run_output import suite, summary

# A line the test's own code adds to the run's WAITING_LOG when it begins to
# wait: its browser is up and its page loaded.
WAITS = """
import os

def note_waiting():
    if "WAITING_LOG" in os.environ:
        with open(os.environ["WAITING_LOG"], "a") as log:
            log.write("waits\\n")
"""

WAITING = WAITS + """
import time

def WAIT(driver):
    # A test's own code that keeps its session busy for a minute.
    note_waiting()
    for _ in range(600):
        driver.title
        time.sleep(0.1)
"""


def chromium_short():
    """The first two parts of the browser's version, as titles show it."""
    out = subprocess.run([chromium_binary(), "--version"], capture_output=True, text=True).stdout
    return ".".join(out.split()[1].split(".")[:2])


def waiting_suite(tmp_path, site, copies, extra=""):
    tests = "".join("TEST['Ждёт %d'](OPEN, PRINT('ждём'), WAIT)\n" % n
                    for n in range(copies))
    return suite(tmp_path, site, waiting=WAITING + extra + tests)


@pytest.fixture
def run_tmp():
    """A temporary folder for one run: short, for Chromium's socket paths
    live in it."""
    folder = tempfile.mkdtemp(prefix="re.")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


class GroupRun:
    """A run through the launcher in a session (and process group) of its
    own, with a temporary folder of its own."""

    def __init__(self, install, tmp_path, run_tmp, folder, *switches, env=None, prefix=()):
        self.tmp = run_tmp
        self.downloads = tmp_path / "download"
        self.downloads.mkdir(exist_ok=True)
        self.waiting = tmp_path / "waiting.log"
        env = install.environment(dict(env or {}, TMPDIR=self.tmp, WAITING_LOG=str(self.waiting)))
        self.proc = install.track(subprocess.Popen(
            [*prefix, *install.command(folder, "-P", "DOWNLOAD_DIR=%s" % self.downloads,
                                       *switches)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
            start_new_session=True))
        self.early = b""

    def wait_for_browsers(self, count, timeout=90):
        """Until `count` tests wait in their own code (see note_waiting): their
        browsers run. Gives the processes of the run then."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            assert self.proc.poll() is None, self.finish()
            if self.waiting.exists() and len(self.waiting.read_text().split()) >= count:
                return process_tree(self.proc.pid)
            time.sleep(0.1)
        pytest.fail("the tests never began to wait")

    def _folders(self):
        return os.listdir(self.tmp)

    def left(self, pids):
        """What of `pids` still runs a few seconds on, and what is left in
        the run's temporary folder."""
        running = still_running(pids - {self.proc.pid}, timeout=15)
        deadline = time.monotonic() + 10
        while self._folders() and time.monotonic() < deadline:
            time.sleep(0.2)
        return running, self._folders()

    def wait_for_error_line(self, text, timeout=30):
        """Reads the run's errors until a line holds `text` (kept for finish)."""
        fd = self.proc.stderr.fileno()
        deadline = time.monotonic() + timeout
        while text.encode() not in self.early and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                self.early += chunk
        assert text.encode() in self.early, self.early.decode()

    def finish(self, timeout=120):
        out, err = self.proc.communicate(timeout=timeout)
        return plain(out), self.early.decode() + err



def kill_launcher(run):
    os.kill(run.proc.pid, signal.SIGKILL)


def kill_group(run):
    os.killpg(run.proc.pid, signal.SIGKILL)


def signal_launcher(signum):
    return lambda run: os.kill(run.proc.pid, signum)


ENDS = [
    ("kill -9 of the launcher", kill_launcher),
    ("kill -9 of its group", kill_group),
    ("SIGQUIT", signal_launcher(signal.SIGQUIT)),
    ("SIGUSR1", signal_launcher(signal.SIGUSR1)),
    ("SIGALRM", signal_launcher(signal.SIGALRM)),
]


@pytest.mark.parametrize("end", [e[1] for e in ENDS], ids=[e[0] for e in ENDS])
def test_whatever_ends_the_launcher_ends_its_drivers_and_browsers(
        install, tmp_path, site, run_tmp, end):
    folder = waiting_suite(tmp_path, site, 2)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "2")
    pids = run.wait_for_browsers(2)
    end(run)
    run.finish()
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


def test_a_step_that_leaves_the_process_ends_the_drivers_with_it(install, tmp_path, site, run_tmp):
    go = tmp_path / "go"
    leave = """
import os

def LEAVE(driver):
    # Waits with its neighbour until told to go, then ends the process at once.
    note_waiting()
    deadline = time.monotonic() + 120
    while not os.path.exists(%r) and time.monotonic() < deadline:
        time.sleep(0.05)
    os._exit(3)

TEST['Уходит'](OPEN, LEAVE)
""" % str(go)
    folder = waiting_suite(tmp_path, site, 1, extra=leave)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "2")
    pids = run.wait_for_browsers(2)
    go.touch()
    run.finish()
    assert run.proc.returncode == 3
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


HELPER = """
import multiprocessing

def helper():
    time.sleep(300)

def HELP(driver):
    # A helper of the test's own, forked as multiprocessing does by default;
    # its number is written whole, for the test reads it at any moment.
    own = multiprocessing.Process(target=helper, daemon=True)
    own.start()
    with open(%(noted)r + ".new", "w") as noted:
        noted.write(str(own.pid))
    os.replace(%(noted)r + ".new", %(noted)r)

TEST['Помощник'](OPEN, HELP, PRINT('ждём'), WAIT)
"""


def test_a_process_the_run_forked_does_not_keep_its_drivers_alive(
        install, tmp_path, site, run_tmp):
    noted = tmp_path / "helper"
    folder = waiting_suite(tmp_path, site, 0, extra=HELPER % {"noted": str(noted)})
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1")
    helper = None
    try:
        # Its test waits: the helper was started before.
        pids = run.wait_for_browsers(1)
        helper = int(noted.read_text())
        kill_launcher(run)
        run.proc.wait(timeout=60)  # the helper holds the run's output open
        running, folders = run.left(pids - {helper})
        assert not running, describe(running)
        assert not folders, folders
        assert still_running({helper}, timeout=0) == {helper}
    finally:
        # Whatever failed: the helper would hold the run's output open.
        if helper is not None:
            os.kill(helper, signal.SIGKILL)
        else:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(run.proc.pid, signal.SIGKILL)
        run.finish()


def test_a_hang_up_of_the_group_ends_the_run_as_a_termination_does(
        install, tmp_path, site, run_tmp):
    folder = waiting_suite(tmp_path, site, 2)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "2")
    pids = run.wait_for_browsers(2)
    os.killpg(run.proc.pid, signal.SIGHUP)
    out, err = run.finish()
    assert run.proc.returncode == 128 + signal.SIGHUP, out + err
    assert "Traceback" not in err, err
    assert summary(out)[:2] == (2, {"STOPPED": 2}), out
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders
    assert not os.listdir(run.downloads)


@pytest.mark.parametrize("first, second, status", [
    ("group", signal.SIGTERM, 129),
    (signal.SIGINT, signal.SIGTERM, 143),
    (signal.SIGTERM, signal.SIGINT, 143),
], ids=["hang-up of the group, then a termination", "interrupt, then a termination",
        "termination, then an interrupt"])
def test_two_signals_at_once_stop_the_run_with_its_summary(
        install, tmp_path, site, run_tmp, first, second, status):
    # Two different signals are two: the second comes while the first is
    # still on its way to the run entry.
    folder = waiting_suite(tmp_path, site, 1)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1")
    pids = run.wait_for_browsers(1)
    if first == "group":
        os.killpg(run.proc.pid, signal.SIGHUP)
    else:
        os.kill(run.proc.pid, first)
    os.kill(run.proc.pid, second)
    out, err = run.finish()
    assert run.proc.returncode == status, out + err
    assert "Traceback" not in err, err
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


def test_a_run_started_to_ignore_hang_ups_goes_on_after_one(install, tmp_path, site, run_tmp):
    folder = waiting_suite(tmp_path, site, 1)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1", prefix=["nohup"])
    pids = run.wait_for_browsers(1)
    os.killpg(run.proc.pid, signal.SIGHUP)
    # What ends the run now is the termination request, and only it.
    os.kill(run.proc.pid, signal.SIGTERM)
    out, err = run.finish()
    assert run.proc.returncode == 128 + signal.SIGTERM, out + err
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


HOLDING = """
import os, time

def HOLD(driver):
    # Its session stays up until the test lets it go.
    open(%(ready)r + str(os.getpid()) + str(time.monotonic()), "w").close()
    for _ in range(2400):
        if os.path.exists(%(go)r):
            return
        time.sleep(0.05)
"""


def holding_suite(tmp_path, site, copies):
    """Tests whose sessions stay up until `go` is made; each says it is up
    by a file in `ready`."""
    ready, go = tmp_path / "ready", tmp_path / "go"
    ready.mkdir(parents=True)
    tests = "".join("TEST['Держит %d'](OPEN, HOLD)\n" % n for n in range(copies))
    folder = suite(tmp_path, site, holding=HOLDING % {"ready": str(ready) + "/", "go": str(go)}
                   + tests)
    return folder, ready, go


def wait_for(condition, what, timeout=90):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail("never came: %s" % what)
        time.sleep(0.05)


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().rstrip("\n")
    except OSError:
        return ""


def watcher_of(install, run):
    """The run's watcher: the one process of the install outside the run's
    tree, holding the other end of a pipe the run holds."""
    def pipes(pid):
        held = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("pipe:"):
                held.add(link)
        return held
    tree = process_tree(run.proc.pid)
    ours = pipes(run.proc.pid)
    found = [p for p in install.processes() if p not in tree and pipes(p) & ours]
    assert len(found) == 1, describe(install.processes())
    return found[0]


def kill_watcher(install, run):
    watcher = watcher_of(install, run)
    os.kill(watcher, signal.SIGKILL)
    assert not still_running({watcher}, timeout=30)


def test_the_watcher_goes_by_a_name_of_its_own_and_the_run_says_when_it_is_gone(
        install, tmp_path, site, run_tmp):
    folder, ready, go = holding_suite(tmp_path, site, 1)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1")
    try:
        wait_for(lambda: os.listdir(ready), "the session")
        watcher = watcher_of(install, run)
        assert comm(watcher) == "tessaly-watch"
        with open("/proc/%d/cmdline" % watcher, "rb") as f:
            assert f.read() == b"tessaly-watch\0"
        # Ending every "launcher" by name ends nothing of the run.
        assert [p for p in install.processes() if comm(p) == "launcher"] == []
        kill_watcher(install, run)
    finally:
        go.touch()
    out, err = run.finish()
    assert run.proc.returncode == 0, out + err
    said = [line for line in err.splitlines() if "наблюдатель" in line]
    assert len(said) == 1 and said[0].startswith("tessaly: "), err
    assert summary(out)[:2] == (1, {"PASSED": 1}), out


def leave_session_folders(install, tmp_path, site, run_tmp, copies):
    """What a run killed with its watcher leaves: its session folders, as
    its browsers, killed too, left them."""
    folder, ready, go = holding_suite(tmp_path / "killed", site, copies)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", str(copies))
    try:
        wait_for(lambda: len(os.listdir(ready)) == copies, "the sessions")
        kill_watcher(install, run)
        kill_launcher(run)
        run.proc.wait(timeout=60)
    finally:
        for pid in install.processes():
            os.kill(pid, signal.SIGKILL)
        run.finish()
    assert not still_running(set(install.processes()), timeout=30)
    left = sorted(os.listdir(run_tmp))
    assert len(left) == copies and all(
        os.path.exists(os.path.join(run_tmp, name, ".held")) for name in left), left
    return left


# Each makes an entry of the temporary folder, some of the session folders
# that a killed run left (`left`), and gives its name.

def left_as_it_is(tmp, left):
    return left[0]


def copy(tmp, left, name):
    # As a tester keeps a profile for a bug report.
    subprocess.run(["cp", "-a", os.path.join(tmp, left), os.path.join(tmp, name)], check=True)
    return name


def copy_kept(tmp, left):
    return copy(tmp, left[0], left[0] + ".keep")


def copy_named_as_a_session(tmp, left):
    return copy(tmp, left[0], "tsl.copy1234")


def moved(tmp, left):
    os.rename(os.path.join(tmp, left[1]), os.path.join(tmp, "tsl.moved123"))
    return "tsl.moved123"


HOLDERS = []


def held(tmp, left):
    # A live session's: its marker is held.
    fd = os.open(os.path.join(tmp, left[2], ".held"), os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX)
    HOLDERS.append(fd)
    return left[2]


def marker_a_folder(tmp, left):
    os.makedirs(os.path.join(tmp, "tsl.heldadir", ".held"))
    return "tsl.heldadir"


def marker_a_pipe(tmp, left):
    os.mkdir(os.path.join(tmp, "tsl.heldpipe"))
    os.mkfifo(os.path.join(tmp, "tsl.heldpipe", ".held"))
    return "tsl.heldpipe"


def folder_with(name, *inside):
    """An arrangement: a folder `name` holding the empty files `inside`."""
    def make(tmp, left):
        os.mkdir(os.path.join(tmp, name))
        for entry in inside:
            open(os.path.join(tmp, name, entry), "w").close()
        return name
    return make


def a_file(tmp, left):
    open(os.path.join(tmp, "tsl.file1234"), "w").close()
    return "tsl.file1234"


# What lies in the temporary folder when a run starts, and whether the
# run's start removes it.
SWEEP = [
    ("a killed run's session folder", left_as_it_is, True),
    ("a copy of one kept beside it", copy_kept, False),
    ("a copy of one under a session folder's name", copy_named_as_a_session, False),
    ("one moved to another session folder's name", moved, False),
    ("a live session's", held, False),
    ("a folder whose marker is a folder", marker_a_folder, False),
    ("a folder whose marker is a named pipe", marker_a_pipe, False),
    ("a user's folder of a session folder's name", folder_with("tsl.notes123", "notes"), False),
    ("an empty folder of another name", folder_with("tsl.user"), False),
    ("a file of a session folder's name", a_file, False),
    ("an empty one, just made, that a run killed while making it left",
     folder_with("tsl.empty123"), True),
    ("one a run was killed in while marking it", folder_with("tsl.making12", ".held.new"), True),
]


def test_a_runs_start_removes_only_the_session_folders_killed_runs_left(
        install, tmp_path, site, run_tmp):
    left = leave_session_folders(install, tmp_path, site, run_tmp, 3)
    made = {what: (arrange(run_tmp, left), removed) for what, arrange, removed in SWEEP}
    try:
        one = suite(tmp_path, site, one="TEST['Один'](OPEN)\n")
        proc = install.run(one, env={"TMPDIR": run_tmp}, timeout=120)
        assert proc.returncode == 0, proc.plain + proc.stderr
        there = set(os.listdir(run_tmp))
        assert {what: name not in there for what, (name, _) in made.items()} == {
            what: removed for what, (_, removed) in made.items()}
        assert len(there) == sum(not removed for _, removed in made.values()), there
    finally:
        while HOLDERS:
            os.close(HOLDERS.pop())


IN_CREATE, IN_DELETE = 0x100, 0x200


class Watch:
    """What a run shows from outside, seen the moment it happens (through
    inotify): its session folders made, filled and emptied, and its
    drivers."""

    def __init__(self, run):
        self.run = run
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_CLOEXEC)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        self.root = self._add(run.tmp)
        self.folders = {}
        self.made = self.filled = self.emptied = False

    def _add(self, path):
        return self.libc.inotify_add_watch(self.fd, os.fsencode(path), IN_CREATE | IN_DELETE)

    def look(self, timeout):
        if not select.select([self.fd], [], [], timeout)[0]:
            return
        data = os.read(self.fd, 65536)
        at = 0
        while at < len(data):
            wd, mask, _, size = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + size].rstrip(b"\0").decode()
            at += 16 + size
            if wd == self.root and mask & IN_CREATE and name.startswith("tsl."):
                self.made = True
                self.folders[self._add(os.path.join(self.run.tmp, name))] = name
            elif wd in self.folders and mask & IN_CREATE and not name.startswith(".held"):
                self.filled = True
            elif wd in self.folders and mask & IN_DELETE and name == ".held":
                self.emptied = True

    def drivers(self):
        return any(comm(pid) == "chromedriver" for pid in children(self.run.proc.pid))

    def close(self):
        os.close(self.fd)


def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += map(int, f.read().split())
    except OSError:
        pass
    return found


KILL_MOMENTS = [
    ("the instant a session folder is made", lambda w: w.made),
    ("a driver runs", Watch.drivers),
    ("the instant a browser puts a file into its folder", lambda w: w.filled),
    ("the instant a session folder is being removed", lambda w: w.emptied),
]


@pytest.mark.parametrize("moment", [m[1] for m in KILL_MOMENTS], ids=[m[0] for m in KILL_MOMENTS])
def test_a_run_killed_at_any_moment_leaves_no_folder_and_no_process(
        install, tmp_path, site, run_tmp, moment):
    tests = "".join("TEST['Быстрый %d'](OPEN)\n" % n for n in range(8))
    run = GroupRun(install, tmp_path, run_tmp, suite(tmp_path, site, quick=tests), "-n", "4")
    watch = Watch(run)
    try:
        deadline = time.monotonic() + 120
        while not moment(watch):
            assert run.proc.poll() is None and time.monotonic() < deadline, run.finish()
            watch.look(0.005)
        kill_launcher(run)
    finally:
        watch.close()
    run.finish()
    assert not install.leftovers(wait=30), describe(install.processes())
    assert not os.listdir(run_tmp)


def logged(log):
    return log.read_text("utf-8").splitlines() if log.exists() else []


@pytest.mark.parametrize("signum, pause", [
    (signal.SIGINT, 0.0), (signal.SIGINT, 0.15), (signal.SIGINT, 0.3), (signal.SIGTERM, 0.1),
], ids=["interrupt at once", "interrupt after 0.15 s", "interrupt after 0.3 s",
        "termination after 0.1 s"])
def test_an_interrupt_while_the_run_ends_loses_nothing(
        install, tmp_path, site, run_tmp, signum, pause):
    # Eight pooled sessions are being closed when the signal comes, or the
    # reporter is: its close lasts a second, so that the run's end is still
    # under way at the latest moment, however quickly the sessions go.
    install.add_extension("ends.py", EVENTS_REPORTER)
    log = tmp_path / "ends.log"
    tests = "".join("TEST['Быстрый %d'](OPEN)\n" % n for n in range(8))
    folder = suite(tmp_path, site, quick=tests)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "8", "-vc",
                   "-P", "REPORTS=console,ends",
                   env={"EVENT_LOG": str(log), "CLOSE_PAUSE": "1"})
    deadline = time.monotonic() + 120
    while sum(line.startswith("stop_test|") for line in logged(log)) < 8:
        assert run.proc.poll() is None and time.monotonic() < deadline, run.finish()
        time.sleep(0.02)
    pids = process_tree(run.proc.pid)
    time.sleep(pause)
    os.kill(run.proc.pid, signum)
    out, err = run.finish()
    assert run.proc.returncode == (130 if signum == signal.SIGINT else 143), out + err
    assert "Traceback" not in err, err
    assert summary(out)[:2] == (8, {"PASSED": 8}), out
    assert out.count("── Быстрый") == 8, out
    lines = logged(log)
    assert sum(line.startswith("stop_test|") for line in lines) == 8 and lines[-1] == "close", lines
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders
    assert not os.listdir(run.downloads)


@pytest.mark.parametrize("own_code, gap", [
    ("time.sleep(300)", 1.0), ("while True:\n        pass", 1.0), ("time.sleep(300)", 0.0),
], ids=["long sleep", "busy loop", "second while the workers are told to stop"])
def test_a_second_interrupt_ends_a_run_whose_test_sits_in_its_own_code(
        install, tmp_path, site, run_tmp, own_code, gap):
    sleeping = WAITS + """
import time

def SLEEP(driver):
    note_waiting()
    %s

TEST['Спит'](OPEN, PRINT('ждём'), SLEEP)
""" % own_code
    install.add_extension("ends.py", EVENTS_REPORTER)
    log = tmp_path / "ends.log"
    folder = suite(tmp_path, site, sleeping=sleeping)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1", "-P", "REPORTS=console,ends",
                   env={"EVENT_LOG": str(log)})
    pids = run.wait_for_browsers(1)
    os.kill(run.proc.pid, signal.SIGINT)
    # Two signals that come before the first is handled are one.
    run.wait_for_error_line("остановит его сразу")
    time.sleep(gap)
    # The first only stops the run: the test's own code goes on.
    assert run.proc.poll() is None
    started = time.monotonic()
    os.kill(run.proc.pid, signal.SIGINT)
    out, err = run.finish()
    # Within a few seconds, not at the end of the wait for the worker.
    assert time.monotonic() - started < 15
    assert run.proc.returncode == 130, out + err
    assert "Traceback" not in err, err
    stopping = [line for line in err.splitlines() if "остановит его сразу" in line]
    assert len(stopping) == 1 and "Ctrl+C" in stopping[0], err
    # Its attempt never ended: it has no row, and counts as stopped.
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


@pytest.mark.parametrize("delay", [0.02, 0.05, 0.1, 0.2, 0.3, 0.5],
                         ids=["0.02 s", "0.05 s", "0.1 s", "0.2 s", "0.3 s", "0.5 s"])
@pytest.mark.parametrize("signum, status", [
    (signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129),
], ids=["interrupt", "termination", "hang-up"])
def test_an_interrupt_while_the_interpreter_starts_ends_the_run_in_one_line(
        install, tmp_path, site, run_tmp, delay, signum, status):
    folder = waiting_suite(tmp_path, site, 1)
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1")
    time.sleep(delay)
    os.kill(run.proc.pid, signum)
    out, err = run.finish()
    assert run.proc.returncode == status, out + err
    assert len(err.splitlines()) == 1 and "Traceback" not in err, err
    assert run.left(set())[1] == []


@pytest.mark.parametrize("signum, status, errors", [
    (signal.SIGINT, 130, None), (signal.SIGTERM, 143, None), (signal.SIGHUP, 129, None),
    (signal.SIGINT, 130, "/dev/full"),
], ids=["interrupt", "termination", "hang-up", "interrupt told to a full device"])
def test_a_signal_that_came_while_the_interpreter_started_keeps_its_status(
        install, tmp_path, site, run_tmp, signum, status, errors):
    folder = waiting_suite(tmp_path, site, 1)

    def pending():
        # Held and pending as the launcher starts: it arrives the moment
        # the entry script lets it in.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signum})
        os.kill(os.getpid(), signum)
    err = open(errors, "w") if errors else subprocess.PIPE
    try:
        proc = subprocess.run(install.command(folder), stdout=subprocess.PIPE, stderr=err,
                              text=True, env=install.environment({"TMPDIR": run_tmp}),
                              preexec_fn=pending, timeout=120)
    finally:
        if errors:
            err.close()
    assert proc.returncode == status, proc.stdout + str(proc.stderr)
    assert proc.stdout == "" and proc.stderr == (None if errors else "tessaly: прервано\n")


@pytest.mark.parametrize("switches", [[], ["-vc"]], ids=["own session", "pooled session"])
@pytest.mark.parametrize("raised", ["SystemExit(4)", "Odd('мимо Exception')"],
                         ids=["SystemExit", "BaseException subclass"])
def test_the_records_of_a_test_ended_outside_exception_name_its_browser(
        install, tmp_path, site, run_tmp, raised, switches):
    install.add_extension("ends.py", EVENTS_REPORTER)
    log = tmp_path / "ends.log"
    leaving = """
class Odd(BaseException):
    pass

def LEAVE(driver):
    raise %s

TEST['Выходит'](OPEN, STEP['Шаг'](LEAVE))
""" % raised
    folder = suite(tmp_path, site, leaving=leaving)
    proc = install.run(folder, "-P", "REPORTS=console,ends", *switches,
                       env={"EVENT_LOG": str(log), "TMPDIR": run_tmp})
    assert proc.returncode == 1, proc.plain + proc.stderr
    assert summary(proc.plain)[1] == {"ERROR": 1}, proc.plain
    events = [e for e in read_events(log)[0] if e.event != "message"]
    assert [e.event for e in events] == ["start", "error", "stop_step", "stop_test"], events
    titles = {e.title for e in events}
    assert titles == {"Выходит (Chrome - %s)" % chromium_short()}, events


# The first session's browser fails to start (its driver's pid is noted);
# the browser of every later one is the real one.
FAILING_ONCE = """#!/bin/sh
if [ "$1" != --version ] && [ ! -e "%(noted)s" ]; then
  echo $PPID > "%(noted)s"
  exit 1
fi
exec "%(real)s" "$@"
"""

# A step that starts a process of the user's own under the number of the
# failed driver, which is the number of that driver's group: numbers are
# used again, here at once (in a pid namespace of the test's own).
TAKES_THE_NUMBER = """
import subprocess

def TAKE(driver):
    old = int(open(%(noted)r).read())
    # The browser's own processes may take the number first: a few tries.
    for _ in range(5):
        with open("/proc/sys/kernel/ns_last_pid", "w") as f:
            f.write(str(old - 1))
        own = subprocess.Popen(["sleep", "300"], start_new_session=True)
        if own.pid == old:
            break
        own.kill()
        own.wait()
    open(%(victim)r, "w").write("%%d %%d" %% (old, own.pid))

TEST['А'](OPEN)
TEST['Б'](OPEN, TAKE)
"""

# The first process of the namespace: runs the launcher, waits for every
# other process but the user's own to end (the run's watcher among them),
# then tells whether the user's process still runs.
NAMESPACE_INIT = """
import os, subprocess, sys, time
status = subprocess.run(sys.argv[2:]).returncode
victim = int(open(sys.argv[1]).read().split()[1])

def running():
    found = set()
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    found.add(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    return found - {os.getpid()}

deadline = time.monotonic() + 60
while running() - {victim} and time.monotonic() < deadline:
    time.sleep(0.1)
print(status, "alive" if victim in running() else "killed")
"""


def test_the_watcher_leaves_alone_a_group_that_took_a_dead_drivers_number(
        install, tmp_path, site, run_tmp):
    if subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"],
                      capture_output=True).returncode != 0:
        pytest.skip("no pid namespace can be made here")
    noted, victim = tmp_path / "noted", tmp_path / "victim"
    browser = tmp_path / "browser"
    browser.write_text(FAILING_ONCE % {"noted": noted, "real": chromium_binary()})
    browser.chmod(0o755)
    folder = suite(tmp_path, site, reuse=TAKES_THE_NUMBER % {
        "noted": str(noted), "victim": str(victim)})
    (tmp_path / "init.py").write_text(NAMESPACE_INIT)
    downloads = tmp_path / "download"
    downloads.mkdir()
    proc = subprocess.run(
        ["unshare", "--pid", "--fork", "--mount-proc", "/usr/bin/python3.11",
         str(tmp_path / "init.py"), str(victim),
         *install.command(folder, "-n", "1", "-P", "CHROME_BINARY=%s" % browser,
                          "-P", "DOWNLOAD_DIR=%s" % downloads)],
        capture_output=True, text=True, env=install.environment({"TMPDIR": run_tmp}),
        timeout=240)
    old, taken = victim.read_text().split()
    assert old == taken, "the number was not used again"
    # One test could not start its browser, the other passed.
    assert proc.stdout.split()[-2:] == ["1", "alive"], proc.stdout + proc.stderr


# An extension whose close() never returns: it notes that it has begun,
# then waits for good. The module and base class say which kind it is.
HANGING_EXTENSION = """
import os
import time
from %s import %s


class Hangs(%s):
    def close(self):
        open(os.environ["CLOSE_LOG"], "w").close()
        while True:
            time.sleep(0.1)
"""
HANGING_CLOSE = HANGING_EXTENSION % ("trigger", "BaseTrigger", "BaseTrigger")


@pytest.mark.parametrize("first, second, status", [
    (signal.SIGINT, signal.SIGINT, 130), (signal.SIGTERM, signal.SIGTERM, 143),
    (signal.SIGHUP, signal.SIGHUP, 129), (signal.SIGINT, signal.SIGTERM, 143),
], ids=["two interrupts", "two terminations", "two hang-ups", "interrupt, then a termination"])
def test_a_second_signal_ends_a_run_whose_end_hangs(
        install, tmp_path, site, run_tmp, first, second, status):
    install.add_extension("hangs.py", HANGING_CLOSE)
    closing = tmp_path / "closing"
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN, PRINT('готово'))\n")
    # A pooled session: its browser still runs while the trigger is closed.
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1", "-vc", "-P", "TRIGGER=hangs",
                   env={"CLOSE_LOG": str(closing)})
    try:
        deadline = time.monotonic() + 120
        while not closing.exists():
            assert run.proc.poll() is None and time.monotonic() < deadline, run.finish()
            time.sleep(0.05)
        pids = process_tree(run.proc.pid)
        os.kill(run.proc.pid, first)
        # The first is told as the stop it is; the second ends the run.
        run.wait_for_error_line("остановит его сразу")
        os.kill(run.proc.pid, second)
        out, err = run.finish()
    finally:
        if run.proc.poll() is None:
            os.killpg(run.proc.pid, signal.SIGKILL)
            run.proc.wait()
    assert run.proc.returncode == status, out + err
    assert "Traceback" not in err, err
    assert "закрытие триггера hangs" in err, err
    # The notice says what a second signal does in the words of the first.
    notice = [line for line in err.splitlines() if "остановит его сразу" in line]
    assert len(notice) == 1, err
    if first == signal.SIGINT:
        assert "повторное Ctrl+C" in notice[0], err
    else:
        assert "Ctrl+C" not in notice[0] and first.name in notice[0], err
    assert summary(out)[:2] == (1, {"PASSED": 1}), out
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


# A trigger whose close() spins in its own code for good, once it has noted
# that it has begun; and one whose close() raises the run's own stop itself.
SPINNING_CLOSE = """
import os
from trigger import BaseTrigger


class Spins(BaseTrigger):
    def close(self):
        open(os.environ["CLOSE_LOG"], "w").close()
        while True:
            pass
"""


def test_a_trigger_close_the_run_leaves_behind_is_stopped_without_a_word_of_its_own(
        install, tmp_path, site, run_tmp):
    install.add_extension("spins.py", SPINNING_CLOSE)
    install.add_extension("ends.py", EVENTS_REPORTER)
    closing, log = tmp_path / "closing", tmp_path / "ends.log"
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN, PRINT('готово'))\n")
    # The reporter keeps the run's end going once the trigger is left.
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1", "-P", "TRIGGER=spins",
                   "-P", "REPORTS=console,ends",
                   env={"CLOSE_LOG": str(closing), "EVENT_LOG": str(log), "CLOSE_PAUSE": "1"})
    wait_for(closing.exists, "the trigger's close()")
    os.kill(run.proc.pid, signal.SIGINT)
    run.wait_for_error_line("остановит его сразу")
    os.kill(run.proc.pid, signal.SIGINT)
    out, err = run.finish()
    assert run.proc.returncode == 130, out + err
    assert "tessaly: прогон завершён, не дождавшись: закрытие триггера spins" in err.splitlines()
    # The stop is the run's: no error of the trigger's is made of it.
    assert "_GivenUp" not in err and "Ошибка при закрытии" not in err, err
    assert logged(log)[-1] == "close", logged(log)
    assert summary(out)[:2] == (1, {"PASSED": 1}), out


RAISES_THE_STOP = """
import engine
from trigger import BaseTrigger


class RaisesTheStop(BaseTrigger):
    def close(self):
        raise engine._GivenUp("сам")
"""


def test_the_stop_a_testers_code_raises_itself_is_its_error(install, tmp_path, site):
    install.add_extension("raisesthestop.py", RAISES_THE_STOP)
    folder = suite(tmp_path, site, own="""
        import engine

        def raises(driver):
            raise engine._GivenUp("сам")

        TEST['Сам'](OPEN, raises)
    """)
    proc = install.run(folder, "-P", "TRIGGER=raisesthestop")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (1, {"ERROR": 1})
    assert "✗ _GivenUp: сам" in [line.strip() for line in proc.plain.splitlines()]
    assert ("tessaly: Ошибка при закрытии триггера raisesthestop: _GivenUp: сам"
            in proc.stderr.splitlines()), proc.stderr


# ---- threads that keep the interpreter from the run's end ----

# A test's own code that never returns and never pauses, once its browser is up.
SPINS = {
    "busy loop": "while True:\n        pass",
    "busy loop that catches every exception": (
        "while True:\n        try:\n            while True:\n                pass\n"
        "        except BaseException:\n            pass"),
    "polling loop without a pause": "while time.monotonic() > started:\n        pass",
}


def spinning_suite(tmp_path, site, copies, spin):
    spinning = WAITS + """
import time

def SPIN(driver):
    note_waiting()
    started = time.monotonic()
    %s
""" % SPINS[spin]
    tests = "".join("TEST['Крутится %d'](OPEN, SPIN)\n" % n for n in range(copies))
    return suite(tmp_path, site, spinning=spinning + tests)


def stopped_run_ends(run, log, pids, copies, status, out, err):
    """A stopped run ended in order: its status, its summary, its reporters
    closed, and nothing of it left."""
    assert run.proc.returncode == status, out + err
    assert "Traceback" not in err, err
    assert summary(out)[:2] == (copies, {"STOPPED": copies}), out
    assert logged(log)[-1] == "close", logged(log)
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


# (own code, tests each spinning in it, signals, exit status)
SPINNING_STOPS = [
    ("busy loop", 4, (signal.SIGINT, signal.SIGINT), 130),
    ("busy loop", 8, (signal.SIGINT, signal.SIGINT, signal.SIGTERM, signal.SIGTERM), 143),
    ("busy loop that catches every exception", 4, (signal.SIGINT, signal.SIGINT), 130),
    ("polling loop without a pause", 4, (signal.SIGTERM, signal.SIGHUP), 143),
]


@pytest.mark.parametrize("spin, copies, signals, status", SPINNING_STOPS, ids=[
    "%s, %d tests, %s" % (case[0], case[1], "-".join(s.name for s in case[2]))
    for case in SPINNING_STOPS])
def test_a_second_signal_ends_a_run_whose_tests_spin_in_their_own_code_at_once(
        install, tmp_path, site, run_tmp, spin, copies, signals, status):
    install.add_extension("ends.py", EVENTS_REPORTER)
    log = tmp_path / "ends.log"
    run = GroupRun(install, tmp_path, run_tmp, spinning_suite(tmp_path, site, copies, spin),
                   "-n", str(copies), "-P", "REPORTS=console,ends", env={"EVENT_LOG": str(log)})
    pids = run.wait_for_browsers(copies)
    os.kill(run.proc.pid, signals[0])
    run.wait_for_error_line("остановит его сразу")
    started = time.monotonic()
    for signum in signals[1:]:
        os.kill(run.proc.pid, signum)
    out, err = run.finish()
    # The grace of a second signal and the run's end, with eight threads
    # spinning on a loaded machine: seconds, not minutes.
    assert time.monotonic() - started < 40, err
    stopped_run_ends(run, log, pids, copies, status, out, err)


def test_a_lone_termination_ends_a_run_whose_tests_spin_soon_after_its_bound(
        install, tmp_path, site, run_tmp):
    install.add_extension("ends.py", EVENTS_REPORTER)
    log = tmp_path / "ends.log"
    run = GroupRun(install, tmp_path, run_tmp, spinning_suite(tmp_path, site, 4, "busy loop"),
                   "-n", "4", "-P", "REPORTS=console,ends", env={"EVENT_LOG": str(log)})
    pids = run.wait_for_browsers(4)
    started = time.monotonic()
    os.kill(run.proc.pid, signal.SIGTERM)
    out, err = run.finish()
    # The wait for the workers is 30 s; what follows it is quick.
    assert time.monotonic() - started < 45, err
    stopped_run_ends(run, log, pids, 4, 143, out, err)


# The one line of a run that its interpreter, held for good, keeps from ending.
NOT_ENDED = ("tessaly: прогон не удалось завершить по порядку: интерпретатор не освобождается; "
             "процесс завершён без итогов")

# C code that never lets the interpreter go.
HELD = {
    "sum over a huge range": "sum(range(10 ** 14))",
    "regular expression that backtracks for ever": "re.match(r'(a+)+$', 'a' * 40 + 'b')",
}


def holding_in_c_suite(tmp_path, site, held):
    return suite(tmp_path, site, held=WAITS + """
import re

def HOLD(driver):
    note_waiting()
    %s

TEST['Держит'](OPEN, HOLD)
""" % HELD[held])


def ended_from_outside(run, pids, status, out, err, held_in="HOLD"):
    """Ended by the last resort: after the stop's notice (where the run was
    under way), one line, then the tracebacks of the run's threads as
    faulthandler writes them, the held one's frame among them."""
    assert run.proc.returncode == status, out + err
    lines = err.splitlines()
    assert NOT_ENDED in lines and lines.index(NOT_ENDED) <= 1, err
    if lines.index(NOT_ENDED) == 1:
        assert "остановит его сразу" in lines[0], err
    dump = lines[lines.index(NOT_ENDED) + 1:]
    assert dump and all(line.startswith(("Thread 0x", "Current thread 0x", "  ")) or not line
                        for line in dump), err
    assert any(line.startswith("  File ") and line.endswith(" in %s" % held_in)
               for line in dump), err
    running, folders = run.left(pids)
    assert not running, describe(running)
    assert not folders, folders


def second_signal_ends_it(run, signals, pids, status, held_in="HOLD"):
    """Two signals to a run whose interpreter is held in C code from a moment
    after its last note: the second ends it from outside within a bound."""
    time.sleep(0.3)  # inside the C code
    # No handler of the interpreter runs now: nothing is told of the first.
    os.kill(run.proc.pid, signals[0])
    time.sleep(0.5)  # two equal signals sent at once merge into one
    started = time.monotonic()
    os.kill(run.proc.pid, signals[1])
    out, err = run.finish()
    # Held longer than any orderly step holds it (10 s), on a loaded machine.
    assert time.monotonic() - started < 60, err
    ended_from_outside(run, pids, status, out, err, held_in=held_in)


# (C code, signals, exit status)
HELD_STOPS = [
    ("sum over a huge range", (signal.SIGINT, signal.SIGINT), 130),
    ("regular expression that backtracks for ever", (signal.SIGTERM, signal.SIGTERM), 143),
    ("sum over a huge range", (signal.SIGINT, signal.SIGHUP), 129),
]


@pytest.mark.parametrize("held, signals, status", HELD_STOPS, ids=[
    "%s, %s" % (case[0], "-".join(s.name for s in case[1])) for case in HELD_STOPS])
def test_a_second_signal_ends_a_run_whose_step_holds_the_interpreter_in_c_code(
        install, tmp_path, site, run_tmp, held, signals, status):
    run = GroupRun(install, tmp_path, run_tmp, holding_in_c_suite(tmp_path, site, held),
                   "-n", "1")
    pids = run.wait_for_browsers(1)
    second_signal_ends_it(run, signals, pids, status)


def test_a_lone_termination_ends_a_run_whose_step_holds_the_interpreter_after_its_bound(
        install, tmp_path, site, run_tmp):
    # As `timeout` and a container's stop end a run: one SIGTERM.
    run = GroupRun(install, tmp_path, run_tmp,
                   holding_in_c_suite(tmp_path, site, "sum over a huge range"), "-n", "1")
    pids = run.wait_for_browsers(1)
    time.sleep(0.3)
    started = time.monotonic()
    os.kill(run.proc.pid, signal.SIGTERM)
    out, err = run.finish(timeout=300)
    # Due once every bound of the orderly end has passed: the workers' 33 s,
    # three end steps' 30 s each, the reporters' 10 s and the 33 s of the
    # stopped tests' cleanup.
    assert 166 <= time.monotonic() - started < 240, err
    ended_from_outside(run, pids, 143, out, err)


# A trigger whose close() holds the interpreter for good, once it has noted
# that it has begun.
HOLDING_CLOSE = """
import os
from trigger import BaseTrigger


class Holds(BaseTrigger):
    def close(self):
        open(os.environ["CLOSE_LOG"], "w").close()
        sum(range(10 ** 14))
"""


def test_a_second_signal_ends_a_run_whose_trigger_holds_the_interpreter_as_it_closes(
        install, tmp_path, site, run_tmp):
    install.add_extension("holds.py", HOLDING_CLOSE)
    closing = tmp_path / "closing"
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN, PRINT('готово'))\n")
    # A pooled session: its browser still runs while the trigger is closed.
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1", "-vc", "-P", "TRIGGER=holds",
                   env={"CLOSE_LOG": str(closing)})
    wait_for(closing.exists, "the trigger's close()")
    pids = process_tree(run.proc.pid)
    os.kill(run.proc.pid, signal.SIGINT)
    time.sleep(0.5)
    started = time.monotonic()
    os.kill(run.proc.pid, signal.SIGINT)
    out, err = run.finish()
    assert time.monotonic() - started < 60, err
    ended_from_outside(run, pids, 130, out, err, held_in="close")


HANGING_REPORTER_CLOSE = HANGING_EXTENSION % ("report", "BaseReport", "BaseReport")


@pytest.mark.parametrize("first, second, status", [
    (signal.SIGINT, signal.SIGINT, 130), (signal.SIGTERM, signal.SIGHUP, 143),
], ids=["two interrupts", "termination, then a hang-up"])
def test_a_reporter_left_inside_its_close_by_a_second_signal_is_named(
        install, tmp_path, site, run_tmp, first, second, status):
    install.add_extension("hangs.py", HANGING_REPORTER_CLOSE)
    closing = tmp_path / "closing"
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN, PRINT('готово'))\n")
    run = GroupRun(install, tmp_path, run_tmp, folder, "-n", "1", "-P", "REPORTS=console,hangs",
                   env={"CLOSE_LOG": str(closing)})
    wait_for(closing.exists, "the reporter's close()")
    os.kill(run.proc.pid, first)
    run.wait_for_error_line("остановит его сразу")
    os.kill(run.proc.pid, second)
    out, err = run.finish()
    assert run.proc.returncode == status, out + err
    # Its report may lack what it had not written: a tester is told so.
    assert "tessaly: прогон завершён, не дождавшись: закрытие отчёта hangs" in err.splitlines(), err
    assert summary(out)[:2] == (1, {"PASSED": 1}), out


def test_a_temporary_folder_whose_path_holds_a_line_break_is_refused(
        install, tmp_path, site, run_tmp):
    odd = os.path.join(run_tmp, "два\nряда")
    os.mkdir(odd)
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN)\n")
    proc = install.run(folder, env={"TMPDIR": odd}, timeout=120)
    assert proc.returncode == 2, proc.plain + proc.stderr
    assert proc.stderr == ("tessaly: Путь каталога временных файлов (TMPDIR) содержит перевод "
                           "строки: %r\n" % odd)
    assert proc.stdout == "" and os.listdir(odd) == []


def folder_of_length(root, length):
    """A folder below `root` whose path is `length` bytes long."""
    path = root
    while len(path) < length:
        path = os.path.join(path, "d" * max(1, min(200, length - len(path) - 1)))
    os.makedirs(path)
    assert len(os.fsencode(path)) == length
    return path


@pytest.mark.browser
@pytest.mark.parametrize("length", [62, 207, 1500])
def test_sessions_start_in_a_temporary_folder_as_long_as_a_ci_jobs(
        install, tmp_path, site, run_tmp, length):
    # 62 bytes is the longest plain selenium's sessions start with: its
    # socket's path in the browser's own folder must stay short.
    long = folder_of_length(run_tmp, length)
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN)\nTEST['Два'](OPEN)\n")
    proc = install.run(folder, "-n", "2", env={"TMPDIR": long}, timeout=120)
    assert proc.returncode == 0, proc.plain + proc.stderr
    assert summary(proc.plain)[:2] == (2, {"PASSED": 2}), proc.plain
    assert os.listdir(long) == []


@pytest.mark.parametrize("make, says", [
    (lambda root: os.fsdecode(os.path.join(os.fsencode(root), b"\xff\xfe")),
     "не в кодировке UTF-8, браузер в нём не запускается: %r"),
    (lambda root: folder_of_length(root, 3073),
     "длиннее 3072 байт (3073 байт): файлам браузера в нём не хватит длины пути"),
], ids=["not UTF-8", "too long"])
def test_a_temporary_folder_the_browser_cannot_work_in_is_refused(
        install, tmp_path, site, run_tmp, make, says):
    odd = make(run_tmp)
    os.makedirs(odd, exist_ok=True)
    folder = suite(tmp_path, site, one="TEST['Один'](OPEN)\n")
    proc = install.run(folder, env={"TMPDIR": odd}, timeout=120)
    assert proc.returncode == 2, proc.plain + proc.stderr
    message = says % odd if "%r" in says else says
    assert proc.stderr == "tessaly: Путь каталога временных файлов (TMPDIR) %s\n" % message
    assert proc.stdout == "" and os.listdir(odd) == []


@pytest.mark.skipif(shutil.which("strace") is None, reason="needs strace")
def test_the_temporary_folder_is_found_before_the_stop_signals_are_let_in(
        install, tmp_path, run_tmp):
    # The search writes and removes a file of eight letters in the folder: a
    # signal let in meanwhile would leave it there.
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "empty.py").write_text("")
    trace = tmp_path / "trace"
    proc = subprocess.run(
        ["strace", "-f", "-qq", "-o", str(trace), "-e", "trace=openat,rt_sigprocmask",
         *install.command(str(folder))],
        capture_output=True, text=True, env=install.environment({"TMPDIR": run_tmp}),
        timeout=120)
    assert proc.returncode == 5, proc.stdout + proc.stderr
    lines = trace.read_text().splitlines()
    probe = re.compile(r'(\d+) +openat\(AT_FDCWD, "%s/[^/"]{8}", [^)]*O_EXCL' % re.escape(run_tmp))
    searched = [(i, m.group(1)) for i, m in enumerate(map(probe.match, lines)) if m]
    assert searched, "\n".join(lines)
    at, pid = searched[0]
    let_in = [i for i, line in enumerate(lines)
              if line.startswith(pid + " ") and "SIG_UNBLOCK, [HUP INT TERM]" in line]
    assert let_in and at < let_in[0], "\n".join(lines[at - 5:at + 5])
    assert os.listdir(run_tmp) == []


# A test file whose loading holds the interpreter for good, once it has noted
# that it has begun: no browser runs yet.
HOLDING_LOAD = """
import os
open(os.environ["LOAD_LOG"], "w").close()
sum(range(10 ** 14))
TEST['Никогда'](OPEN)
"""


@pytest.mark.parametrize("signals, status", [
    ((signal.SIGINT, signal.SIGINT), 130), ((signal.SIGTERM, signal.SIGHUP), 143),
], ids=["two interrupts", "termination, then a hang-up"])
def test_a_second_signal_ends_a_run_whose_test_file_holds_the_interpreter_as_it_loads(
        install, tmp_path, site, run_tmp, signals, status):
    loading = tmp_path / "loading"
    run = GroupRun(install, tmp_path, run_tmp, suite(tmp_path, site, held=HOLDING_LOAD),
                   "-n", "1", env={"LOAD_LOG": str(loading)})
    wait_for(loading.exists, "the test file's loading")
    second_signal_ends_it(run, signals, set(), status, held_in="<module>")


# ---- runs whose interpreter is held for a while: an orderly end, only slow ----

# A reporter whose close() keeps the interpreter for 5 s in one C call (as a
# large report's serialisation does), then writes its report.
SLOW_CLOSE = """
import ctypes
import os
from report import BaseReport


class Slow(BaseReport):
    def close(self):
        ctypes.PyDLL(None).sleep(5)
        with open(os.environ["REPORT_FILE"], "w") as report:
            report.write("отчёт\\n")
"""

# A test in its own code that pauses often: a stop does not end it.
SLEEPING = WAITS + """
import time

def NAPS(driver):
    note_waiting()
    for _ in range(6000):
        time.sleep(0.1)

TEST['Дремлет'](OPEN, NAPS)
"""

STOPPING = {
    signal.SIGINT: "tessaly: прогон останавливается; повторное Ctrl+C остановит его сразу",
    signal.SIGTERM: "tessaly: прогон останавливается по сигналу SIGTERM; повторный сигнал "
                    "остановит его сразу",
}


@pytest.fixture
def sleeping(install, tmp_path, site, run_tmp):
    """Starts a run of SLEEPING whose reporter closes slowly (SLOW_CLOSE);
    gives the run and the report file it writes."""
    def start(env=None):
        install.add_extension("slow.py", SLOW_CLOSE)
        report = tmp_path / "report.txt"
        run = GroupRun(install, tmp_path, run_tmp, suite(tmp_path, site, naps=SLEEPING),
                       "-n", "1", "-P", "REPORTS=console,slow",
                       env=dict(env or {}, REPORT_FILE=str(report)))
        return run, report
    return start


@pytest.mark.parametrize("signals, status, reported", [
    ((signal.SIGTERM,), 143, True), ((signal.SIGINT,), 130, True),
    ((signal.SIGINT, signal.SIGINT), 130, False),
], ids=["one termination", "one interrupt", "two interrupts"])
def test_a_run_whose_reporter_holds_the_interpreter_as_it_closes_ends_in_order(
        sleeping, signals, status, reported):
    run, report = sleeping()
    run.wait_for_browsers(1)
    os.kill(run.proc.pid, signals[0])
    run.wait_for_error_line("остановит его сразу")
    for signum in signals[1:]:
        os.kill(run.proc.pid, signum)
    out, err = run.finish()
    assert run.proc.returncode == status, out + err
    assert NOT_ENDED not in err, err
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out
    # A lone stop gives the reporters their whole time: the report is
    # written; after a second they get their grace, as any end step does.
    if reported:
        assert report.read_text() == "отчёт\n"


def test_a_run_stopped_across_its_due_moment_ends_in_order(sleeping):
    run, report = sleeping()
    run.wait_for_browsers(1)
    os.kill(run.proc.pid, signal.SIGINT)
    run.wait_for_error_line("остановит его сразу")
    os.kill(run.proc.pid, signal.SIGINT)
    # Stopped, as a debugger or a job control stops it, longer than the
    # interpreter may stay held: nothing held it meanwhile.
    os.kill(run.proc.pid, signal.SIGSTOP)
    time.sleep(12)
    os.kill(run.proc.pid, signal.SIGCONT)
    out, err = run.finish()
    assert run.proc.returncode == 130, out + err
    assert NOT_ENDED not in err, err
    assert summary(out)[:2] == (1, {"STOPPED": 1}), out


@pytest.mark.parametrize("encoding", [None, "ascii"], ids=["utf-8", "ascii"])
def test_the_stop_is_told_readably_under_any_encoding(sleeping, encoding):
    run, _ = sleeping(env={"PYTHONIOENCODING": encoding} if encoding else None)
    run.wait_for_browsers(1)
    os.kill(run.proc.pid, signal.SIGTERM)
    notice = STOPPING[signal.SIGTERM]
    if encoding:
        notice = ("tessaly: progon ostanavlivaetsya po signalu SIGTERM; povtornyy signal "
                  "ostanovit ego srazu")
    run.wait_for_error_line(notice)
    os.kill(run.proc.pid, signal.SIGTERM)
    out, err = run.finish()
    assert run.proc.returncode == 143, out + err
    assert err.splitlines().count(notice) == 1, err
    assert "\\u" not in err, err


# A step that holds the interpreter in C for a minute, once its browser is up.
HOLDS_A_MINUTE = WAITS + """
import ctypes

def HOLD(driver):
    note_waiting()
    ctypes.PyDLL(None).sleep(60)

TEST['Держит'](OPEN, HOLD)
"""


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM], ids=["interrupt", "termination"])
def test_a_lone_stop_while_a_step_holds_the_interpreter_is_told_at_once(
        install, tmp_path, site, run_tmp, signum):
    run = GroupRun(install, tmp_path, run_tmp, suite(tmp_path, site, held=HOLDS_A_MINUTE),
                   "-n", "1")
    try:
        run.wait_for_browsers(1)
        time.sleep(0.3)  # inside the C call
        os.kill(run.proc.pid, signum)
        # Long before the step lets the interpreter go.
        run.wait_for_error_line(STOPPING[signum], timeout=30)
        assert run.proc.poll() is None
    finally:
        os.killpg(run.proc.pid, signal.SIGKILL)
        run.proc.wait()


# Whether the process keeps a thread of the last resort, and the switch
# interval, after a loop() whose trigger's close() the user stopped twice
# and which left that close behind.
STOPPED_LOOP = """
import os, signal, sys, time

def threads():
    return sorted(os.listdir("/proc/self/task"))

before = threads()
import engine, parameter, trigger
print("import", threads() == before)


def noted(signum, frame):
    deferred = engine._DEFERRED_INTERRUPTS
    if not isinstance(deferred, list):
        raise KeyboardInterrupt
    deferred.append(signum)


signal.signal(signal.SIGINT, noted)


class Closes(trigger.BaseTrigger):
    def close(self):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(0.3)
        os.kill(os.getpid(), signal.SIGINT)
        while True:
            time.sleep(0.05)


parameter.CONFIG.REPORTS = "console"
parameter.CONFIG.SILENTLY = True
parameter.CONFIG.TRIGGER = "closes"
interval = sys.getswitchinterval()
engine.loop()
print("interval", sys.getswitchinterval() == interval)
names = [open("/proc/self/task/%s/comm" % t).read().strip() for t in threads()]
print("left", [name for name in names if name.startswith("tsl-")])
sys.stdout.flush()
os._exit(0)
"""


def test_a_stopped_loop_gives_back_the_switch_interval_and_ends_its_watch(run_python):
    proc = run_python(STOPPED_LOOP)
    assert proc.stdout.splitlines() == ["import True", "interval True", "left []"], (
        proc.stdout + proc.stderr)
