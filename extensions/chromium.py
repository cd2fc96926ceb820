"""The browser extension a run uses by default: Chromium driven by
chromedriver, registered as "chrome".

The browser is the one named by CONFIG.CHROME_BINARY, else the newest found
among the installations under the browsers folder and the Chromium programs
on PATH; the driver is CONFIG.CHROME_DRIVER, else chromedriver on PATH."""
import errno
import fcntl
import glob
import os
import re
import secrets
import shutil
import stat
import tempfile
import time
from urllib import request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

from browsers import probe
from navicor import WebBrowser, _forget_folder, _name_folder, _watch_folder, _watch_group
from parameter import CONFIG, ItemConfig, ParameterError

# Programs on PATH that are Chromium under one name or another.
PROGRAM_NAMES = ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable")
# Where an installation under the browsers folder keeps its program.
INSTALLED_PROGRAMS = ("chrome-linux64/chrome", "chrome-linux/chrome", "chromium", "chrome")
# This network is closed and runs are unattended: nothing phones home.
QUIET_FLAGS = ("--disable-background-networking", "--disable-sync",
               "--disable-component-update", "--no-first-run", "--no-default-browser-check",
               "--disable-default-apps", "--disable-dev-shm-usage")
# Inside a session's temporary folder: a file that the session holds locked
# while it lives (the kernel drops the lock however the run ends), naming
# the folder it marks.
HELD = ".held"
# The names a session folder gets, as mkdtemp would give them: the only
# ones a run removes.
NAME_LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789_"
MADE_NAME = re.compile(r"tsl\.[a-z0-9_]{8}\Z")
# A marker is read without waiting, whatever lies under its name.
MARKER_OPEN = os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC


def _marker_text(folder, st):
    """What a folder's marker says: the folder's real path and its device
    and inode, so that a copy or a moved folder is no session's."""
    return os.fsencode(os.path.realpath(folder)) + b"\0%d:%d" % (st.st_dev, st.st_ino)


def _make_temp_dir():
    """A new temporary folder for a session, and the descriptor that holds
    its marker locked."""
    tries = 3
    while True:
        folder = _new_folder()
        try:
            return folder, _mark(folder)
        except FileNotFoundError:
            # Taken, still empty, by the start of a run beside this one.
            _forget_folder(folder)
            tries -= 1
            if not tries:
                raise


def _new_folder():
    """A folder as mkdtemp makes it, its name told to the run's watcher
    before it is made and again before anything is put into it: a run
    killed at any moment leaves it to its watcher."""
    root = tempfile.gettempdir()
    for _ in range(100):
        name = "tsl." + "".join(secrets.choice(NAME_LETTERS) for _ in range(8))
        folder = os.path.join(root, name)
        _name_folder(folder)
        try:
            os.mkdir(folder, 0o700)
        except FileExistsError:
            _forget_folder(folder)
            continue
        _watch_folder(folder)
        return folder
    raise FileExistsError(errno.EEXIST, "no free name for a session folder", root)


def _mark(folder):
    fresh = os.path.join(folder, HELD + ".new")
    fd = os.open(fresh, os.O_CREAT | os.O_EXCL | os.O_WRONLY | os.O_NOFOLLOW | os.O_CLOEXEC,
                 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        os.write(fd, _marker_text(folder, os.stat(folder)))
        # Named only once it is held: a run that looks in between finds no
        # marker and leaves the folder alone.
        os.rename(fresh, os.path.join(folder, HELD))
    except BaseException:
        os.close(fd)
        raise
    return fd


def clear_stale_temp_dirs():
    """Removes the temporary folders that sessions of killed runs left: a
    folder of the name a session's gets whose marker names it and nobody
    holds, and an empty one (but for a marker being made, which nobody
    holds) that a run killed while making it left. Anything else in the
    temporary folder is not looked at."""
    root = tempfile.gettempdir()
    try:
        names = os.listdir(root)
    except OSError:
        return
    real = os.path.realpath(root)
    for name in names:
        if MADE_NAME.match(name):
            try:
                _clear_left(os.path.join(real, name))
            except OSError:
                pass  # held, gone meanwhile, or not a session's


def _clear_left(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
    try:
        st = os.fstat(fd)
        if st.st_uid != os.geteuid():
            return
        inside = os.listdir(fd)
        if not inside:
            # Nothing in it is lost: it never held a session. A run making
            # it meanwhile makes another.
            os.rmdir(folder)
        elif inside == [HELD + ".new"]:
            with _unheld(fd, inside[0]):
                os.unlink(inside[0], dir_fd=fd)
                os.rmdir(folder)
        elif HELD in inside:
            with _unheld(fd, HELD, _marker_text(folder, st)):
                shutil.rmtree(folder)
    finally:
        os.close(fd)


class _unheld:
    """The marker `name` in the folder `at`, locked: a regular file that
    nobody holds and, where `text` is given, that says exactly that.
    OSError for any other."""

    def __init__(self, at, name, text=None):
        self.fd = os.open(name, MARKER_OPEN, dir_fd=at)
        try:
            if not stat.S_ISREG(os.fstat(self.fd).st_mode):
                raise OSError("not a marker: %s" % name)
            if text is not None and os.read(self.fd, len(text) + 1) != text:
                raise OSError("the marker of another folder: %s" % name)
            fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BaseException:
            os.close(self.fd)
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)


def _declare(name, description):
    try:
        CONFIG[name]
    except ParameterError:
        ItemConfig.registrator(ItemConfig(name, str, "", description))


_declare("CHROME_BINARY", "Путь к исполняемому файлу браузера Chromium")
_declare("CHROME_DRIVER", "Путь к исполняемому файлу chromedriver")


class Chrome(WebBrowser):
    @property
    def browser_name(self):
        return "chrome"

    @property
    def user_local_path(self):
        return CONFIG.CHROME_BINARY

    @property
    def driver_path(self):
        return CONFIG.CHROME_DRIVER or shutil.which("chromedriver") or "chromedriver"

    @property
    def web_driver_class(self):
        return webdriver.Chrome

    @property
    def enable_logs(self):
        return True

    def linux_installed_version(self, bin_names_list):
        # Full paths only: a file named like the browser in the working
        # folder is never taken for it.
        candidates = []
        for pattern in INSTALLED_PROGRAMS:
            candidates += sorted(glob.glob(os.path.join(CONFIG.BROWSERS_DIR, self.browser_name,
                                                        "*", pattern)))
        for name in list(PROGRAM_NAMES) + list(bin_names_list):
            found = shutil.which(name)
            if found and found not in candidates:
                candidates.append(found)
        return super().linux_installed_version(candidates)

    def make_options(self):
        options = webdriver.ChromeOptions()
        if CONFIG.HEADLESS:
            options.add_argument("--headless=new")
        for flag in QUIET_FLAGS:
            options.add_argument(flag)
        # The sandbox cannot start as root; everybody else keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        # An incognito window saves no downloads, into the session folder or
        # a hub's: a local session runs on a fresh temporary profile anyway.
        if CONFIG.INCOGNITO and not (self.download_dir and self._keeps_downloads()):
            options.add_argument("--incognito")
        if CONFIG.PROXY:
            options.add_argument("--proxy-server=%s" % CONFIG.PROXY)
        options.page_load_strategy = str(CONFIG.PAGE_LOAD_STRATEGY).lower()
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        if self.is_local_browser:
            if self.binary_location:
                options.binary_location = _from_here(self.binary_location)
            if self.download_dir:
                options.add_experimental_option("prefs", {
                    "download.default_directory": self.download_dir,
                    "download.prompt_for_download": False,
                    "download.directory_upgrade": True,
                    "safebrowsing.enabled": False})
            if self.cache_dir:
                options.add_argument("--disk-cache-dir=%s" % self.cache_dir)
            if self.profile_dir:
                options.add_argument("--user-data-dir=%s" % self.profile_dir)
        return options

    def _keeps_downloads(self):
        """A local session keeps its downloads; a remote one where its hub
        keeps them for it (the capability it asks the hub for)."""
        if self.is_local_browser:
            return True
        server = self.server
        return bool(server) and server.capability()[1] is True

    @property
    def temp_dir(self):
        """The session's own temporary folder. Chromium leaves a folder in the
        temporary folder for every session, even after a clean quit; with one
        folder per session the quit removes it. It lives in the system's
        temporary folder, not under the cache folder: the browser's socket path
        inside it must stay short, or the browser does not start."""
        if not getattr(self, "_temp_dir", ""):
            self._temp_dir, self._temp_held = _make_temp_dir()
        return self._temp_dir

    def _remove_temp_dir(self):
        folder = getattr(self, "_temp_dir", "")
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
            self._temp_dir = ""
            # What could not be removed stays the watcher's.
            if not os.path.lexists(folder):
                _forget_folder(folder)
        # Let go only once it is gone: no other run removes it meanwhile.
        held = getattr(self, "_temp_held", None)
        if held is not None:
            self._temp_held = None
            os.close(held)

    def make_service(self):
        if not self.is_local_browser:
            return Service(self.driver_path)
        return _SessionService(self, self.driver_path)

    def sync_quit(self):
        try:
            super().sync_quit()
        finally:
            self._remove_temp_dir()

    async def quit(self):
        try:
            await super().quit()
        finally:
            self._remove_temp_dir()

    def force_quit(self):
        try:
            super().force_quit()
        finally:
            self._remove_temp_dir()


class _SessionService(Service):
    """chromedriver for one session: in a process group of its own, which its
    browser joins, so the session's end reaches every process it started; its
    temporary folder is made when it starts, not when it is merely made. The
    run's watcher knows the group, so the end of the run reaches it too."""

    def __init__(self, owner, path):
        super().__init__(path, popen_kw={"start_new_session": True})
        self._owner = owner

    # chromedriver listens some milliseconds after its start, and closes its
    # port some after its shutdown; the client's own start and stop look only
    # every half second and every second, a pause of their own around every
    # session.
    POLL = 0.01
    WAIT = 30.0

    def start(self):
        folder = self._owner.temp_dir
        # The driver and its browser run in the session folder and take it
        # as "." for their temporary one: the browser's socket paths inside
        # it then cost only their own length, as without a session folder,
        # whatever the length of TMPDIR. The folder's own variable tells the
        # run's watcher whose process it is.
        self.env = dict(os.environ, TMPDIR=".", TESSALY_SESSION_FOLDER=folder)
        self.popen_kw["cwd"] = folder
        self._start_process(_from_here(self.path))
        # A worker told to stop waits no longer; a driver given up on ends.
        try:
            probe(self._listening, _NotYet, self.WAIT, self.POLL)
        except _NotYet:
            self.stop()
            raise WebDriverException("Can not connect to the Service %s" % self.path) from None

    def _listening(self):
        self.assert_process_still_running()
        if not self.is_connectable():
            raise _NotYet

    def _start_process(self, path):
        super()._start_process(path)
        # Known to the run's watcher before the browser starts: a run killed
        # meanwhile takes the driver, its browser and its folder with it.
        _watch_group(self.process.pid, self._owner.temp_dir)

    def send_remote_shutdown_command(self):
        # The client's own looks again a whole second later when the driver
        # has not closed its port yet.
        try:
            request.urlopen("%s/shutdown" % self.service_url, timeout=self.WAIT).close()
        except OSError:  # gone already, or no answer in time
            return
        try:
            probe(self._closed, _NotYet, self.WAIT, self.POLL)
        except _NotYet:
            pass  # still listening: the client ends the process now

    def _closed(self):
        if self.is_connectable():
            raise _NotYet


def _from_here(path):
    """A program named by a path, made absolute: the driver starts in its
    session folder, where a relative path would mean another file."""
    return os.path.abspath(path) if os.sep in path else path


class _NotYet(Exception):
    """The driver's port is not yet as the wait wants it."""


# A run starts by removing what killed runs left.
clear_stale_temp_dirs()
