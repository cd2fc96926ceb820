"""Start-up: `launcher --version` of the install beside Debian's
interpreter importing what the entry script needs
(python3.11 -c "import requests, selenium.webdriver"), best of ten runs.
Bytecode is not written meanwhile and a cache prefix of the caller is set
aside: the launcher's start reads what the install compiled, or nothing."""
import os
import subprocess
import sys
import time
from pathlib import Path

import _bench


ENV = {k: v for k, v in os.environ.items() if k != "PYTHONPYCACHEPREFIX"}
ENV["PYTHONDONTWRITEBYTECODE"] = "1"


def run_time(cmd):
    times = []
    for _ in range(10):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=ENV)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    launcher = Path(_bench.HOME) / "launcher"
    ours = run_time([str(launcher), "--version"])
    theirs = run_time(["/usr/bin/python3.11", "-c", "import requests, selenium.webdriver"])
    _bench.show("Start-up", [("launcher --version", ours, theirs)])


if __name__ == "__main__":
    sys.exit(main())
