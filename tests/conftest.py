"""Shared fixtures. The suites import the modules of a fresh install (never the
source tree): tools/test.sh passes it in TESSALY_HOME; run directly, pytest
builds and installs one itself into a temporary folder."""
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))

from support.markers import starts_browser  # noqa: E402


def _worker_temp():
    """Each pytest-xdist worker gets a temporary folder of its own inside the
    one it was given, inherited by every process it starts: tests that compare
    listings of the temporary folder then see only their own worker's
    entries. The name stays short (Chromium's socket paths must)."""
    worker = os.environ.get("PYTEST_XDIST_WORKER")
    if not worker:
        return
    folder = tempfile.mkdtemp(prefix=worker + ".")
    os.environ["TMPDIR"] = folder
    tempfile.tempdir = None
    # Left in place when something is still in it: that is a finding.
    atexit.register(_remove_if_empty, folder)


def _remove_if_empty(folder):
    try:
        os.rmdir(folder)
    except OSError:
        pass


_worker_temp()


# The signals the suites send to the runs they start.
_SENT = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1,
         signal.SIGALRM)
_IGNORED = "TESSALY_TEST_IGNORED_SIGNALS"


def _caught(signum, frame):
    """Does nothing: the signal stays without effect on the suite."""


def _default_signals_for_children():
    """Started under nohup (hang-ups ignored) or as a background job without
    job control (interrupts and quits ignored), the suite would pass the
    ignoring on to every run it starts, and the runs it hangs up or interrupts
    would go on. A signal caught, unlike one ignored, is back at its default
    in a program the catching process executes: the suite catches those
    signals and does nothing, so it still outlives them, and every process it
    starts has the defaults. The pytest-xdist workers hear of it through the
    environment and do the same."""
    ignored = set(os.environ.get(_IGNORED, "").split())
    for signum in _SENT:
        if signum.name in ignored or signal.getsignal(signum) == signal.SIG_IGN:
            signal.signal(signum, _caught)
            ignored.add(signum.name)
    if ignored:
        os.environ[_IGNORED] = " ".join(sorted(ignored))


_default_signals_for_children()


def _install():
    home = os.environ.get("TESSALY_HOME")
    if home:
        return Path(home)
    work = Path(tempfile.mkdtemp(prefix="tessaly-install."))
    atexit.register(shutil.rmtree, work, ignore_errors=True)
    subprocess.run(["bash", str(ROOT / "tools" / "build.sh"), str(work / "i")], check=True,
                   stdout=subprocess.DEVNULL)
    os.environ["TESSALY_HOME"] = str(work / "i")
    return work / "i"


HOME = _install()
for sub in ("modules", "testmodules"):
    if str(HOME / sub) not in sys.path:
        sys.path.insert(0, str(HOME / sub))


def pytest_collection_modifyitems(items):
    """The `browser` marker on every test that starts a browser or a driver:
    by the fixtures it uses (support.markers.starts_browser), or set by its
    module or itself for one started another way."""
    for item in items:
        info = getattr(item, "_fixtureinfo", None)
        defs = info.name2fixturedefs.values() if info else ()
        if any(getattr(d.func, "starts_browser", False) for chain in defs for d in chain):
            item.add_marker("browser")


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


# What Chromium and chromedriver leave in the temporary folder they were
# given, even after a clean quit: every browser a test starts gets a folder
# of its own (the system's sessions, support.chrome.own_temp_dir).
CHROMIUM_ENTRIES = ("org.chromium.", "scoped_dir")


def _chromium_entries():
    folder = tempfile.gettempdir()
    return {name for name in os.listdir(folder) if name.startswith(CHROMIUM_ENTRIES)}


def _nothing_left_in_temp(what):
    before = _chromium_entries()
    yield
    left = _chromium_entries() - before
    assert not left, "%s left Chromium's entries in %s: %s" % (what, tempfile.gettempdir(),
                                                              sorted(left))


@pytest.fixture(autouse=True)
def nothing_left_in_temp():
    """Fails a test that leaves Chromium's entries in the temporary folder."""
    yield from _nothing_left_in_temp("the test")


@pytest.fixture(scope="module", autouse=True)
def nothing_left_in_temp_by_module():
    """The same for the browsers of a module's fixtures."""
    yield from _nothing_left_in_temp("the module's fixtures")


@pytest.fixture
@starts_browser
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
@starts_browser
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
