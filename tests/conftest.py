"""Shared fixtures. The suites import the modules of a fresh install (never the
source tree): tools/test.sh passes it in TESSALY_HOME; run directly, pytest
builds and installs one itself into a temporary folder."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))


def _install():
    home = os.environ.get("TESSALY_HOME")
    if home:
        return Path(home)
    work = Path(tempfile.mkdtemp(prefix="tsl."))
    atexit.register(shutil.rmtree, work, ignore_errors=True)
    subprocess.run(["bash", str(ROOT / "tools" / "build.sh"), str(work / "i")], check=True,
                   stdout=subprocess.DEVNULL)
    os.environ["TESSALY_HOME"] = str(work / "i")
    return work / "i"


HOME = _install()
for sub in ("modules", "testmodules"):
    if str(HOME / sub) not in sys.path:
        sys.path.insert(0, str(HOME / sub))


@pytest.fixture(scope="session")
def tessaly_home():
    """The install under test."""
    return HOME


@pytest.fixture(scope="session")
def venv_python(tessaly_home):
    """The installed interpreter, which finds the modules by name."""
    return tessaly_home / "python" / "bin" / "python3"


@pytest.fixture
def run_python(venv_python):
    """Runs code in a fresh installed interpreter: for what happens at import."""
    def run(code, *args, env=None, check=False, timeout=120, **kw):
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        return subprocess.run([str(venv_python), "-c", code, *args], capture_output=True,
                              text=True, env=full_env, check=check, timeout=timeout, **kw)
    return run


@pytest.fixture
def web_server():
    """Starts web servers on 127.0.0.1 (see support/webserver.py); all are shut
    down when the test ends."""
    from support.webserver import WebServer
    servers = []

    def start(routes=None, directory=None):
        server = WebServer(routes or {}, directory=directory)
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.stop()


@pytest.fixture
def no_leftover_browsers():
    """Fails the test when a browser or driver process it started is still
    running once it ends."""
    import time
    from support.chrome import browser_processes
    before = browser_processes()
    yield
    deadline = time.monotonic() + 10
    while True:
        left = browser_processes() - before
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    assert not left, "browser or driver processes left behind: %s" % sorted(left)


@pytest.fixture
def chrome_driver(no_leftover_browsers):
    """A plain selenium session on headless Debian chromium."""
    from support.chrome import quit_driver, start_driver
    driver = start_driver()
    yield driver
    quit_driver(driver)


@pytest.fixture
def hub():
    """Starts test hubs (see support/hub.py); all are stopped when the test ends."""
    from support.hub import Hub
    hubs = []

    def start(status=None, ping=None):
        made = Hub(status, ping)
        hubs.append(made)
        return made

    yield start
    for made in hubs:
        made.stop()


@pytest.fixture(scope="session")
def chromium_extension(tessaly_home):
    """The installed default browser extension (registers "chrome"), imported
    once per test session under the name `chromium`."""
    from support.extension_loader import load_extension
    return load_extension(tessaly_home / "extensions" / "chromium.py", "chromium")
