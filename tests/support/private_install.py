"""A private install for end-to-end runs: the launcher copied into a folder of
its own beside links to the shared interpreter, modules and entry script, and
an extensions folder of its own. Working directories (tests, browsers,
reports) are then made in that folder, and the extensions a test adds reach
no other test."""
import os
import re
import shutil
import signal
import subprocess
import time
import uuid
from pathlib import Path

ANSI = re.compile(r"\x1b\[[0-9;]*m")


def plain(text):
    return ANSI.sub("", text)


class Install:
    def __init__(self, home, folder):
        self.root = Path(folder)
        self.root.mkdir(parents=True, exist_ok=True)
        shutil.copy2(Path(home) / "launcher", self.root / "launcher")
        for name in ("python", "modules", "tessaly"):
            os.symlink(Path(home) / name, self.root / name)
        self.extensions = self.root / "extensions"
        shutil.copytree(Path(home) / "extensions", self.extensions)
        # Every process of a run (the interpreter, drivers, browsers and their
        # helpers) inherits this mark, so what a run leaves is found exactly,
        # whatever other programs of this user run beside it.
        self.mark = "TESSALY_RUN_MARK=" + uuid.uuid4().hex
        self.started = []

    def environment(self, env):
        """This environment with `env` added; a variable given as None is
        left out."""
        full = dict(os.environ)
        full.update(env or {})
        full = {k: v for k, v in full.items() if v is not None}
        name, value = self.mark.split("=", 1)
        full[name] = value
        return full

    def processes(self):
        """Process ids that carry this install's mark."""
        found = []
        mark = self.mark.encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                continue
        return found

    def track(self, proc):
        """Notes a run started here, to be ended with the test (see end)."""
        self.started.append(proc)
        return proc

    def end(self):
        """What a test that failed midway left running: each run it started
        and did not see to its end is killed (with its process group when it
        has one of its own), as a user kills a run."""
        for proc in self.started:
            if proc.poll() is None:
                try:
                    if os.getpgid(proc.pid) == proc.pid:
                        os.killpg(proc.pid, signal.SIGKILL)
                    else:
                        proc.kill()
                except ProcessLookupError:
                    pass
            proc.wait()
            for pipe in (proc.stdin, proc.stdout, proc.stderr):
                if pipe:
                    pipe.close()

    def kill(self, pids):
        """Kills `pids` (of this install's processes): after a test, none of
        them runs on."""
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def leftovers(self, wait=10.0):
        """The marked processes still running after `wait` seconds at most."""
        deadline = time.monotonic() + wait
        while True:
            left = [p for p in self.processes() if not _zombie(p)]
            if not left or time.monotonic() > deadline:
                return left
            time.sleep(0.2)

    @property
    def launcher(self):
        return str(self.root / "launcher")

    def add_extension(self, name, text):
        (self.extensions / name).write_text(text, encoding="utf-8")

    def command(self, *args):
        return [self.launcher, "--headless", *map(str, args)]

    def run(self, *args, env=None, timeout=180):
        proc = subprocess.run(self.command(*args), capture_output=True, text=True,
                              env=self.environment(env), timeout=timeout)
        proc.plain = plain(proc.stdout)
        return proc

    def start(self, *args, env=None):
        return self.track(subprocess.Popen(self.command(*args), stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True,
                                           env=self.environment(env)))


def _zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def write_suite(folder, files):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return folder


def interrupt(proc):
    os.kill(proc.pid, signal.SIGINT)
