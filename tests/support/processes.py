"""The processes a browser session started, and waiting for them to end."""
import subprocess
import time


def process_tree(root):
    """The process `root` and every process below it."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid="], capture_output=True, text=True).stdout
    children = {}
    for line in out.split("\n"):
        if line.strip():
            pid, ppid = map(int, line.split())
            children.setdefault(ppid, []).append(pid)
    found, todo = set(), [root]
    while todo:
        pid = todo.pop()
        found.add(pid)
        todo.extend(children.get(pid, []))
    return found


def running(pids):
    """Those of `pids` still running (a zombie has ended)."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,stat="], capture_output=True, text=True).stdout
    alive = {int(p) for p, stat in (line.split() for line in out.split("\n") if line.strip())
             if not stat.startswith("Z")}
    return set(pids) & alive


def still_running(pids, timeout=10):
    """Waits up to `timeout` seconds for `pids` to end; those still running."""
    deadline = time.monotonic() + timeout
    while running(pids) and time.monotonic() < deadline:
        time.sleep(0.2)
    return running(pids)


def describe(pids):
    return subprocess.run(["ps", "-o", "pid=,ppid=,etimes=,args=", "-p", ",".join(map(str, pids))],
                          capture_output=True, text=True).stdout
