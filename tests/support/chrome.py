"""Headless Chromium for tests that need a real browser, and a check that no
browser or driver process outlives a test."""
import os
import shutil
import subprocess
import tempfile

BROWSER_FLAGS = ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,800"]


def chromium_binary():
    return shutil.which("chromium") or "/usr/bin/chromium"


def chromedriver_binary():
    return shutil.which("chromedriver") or "/usr/bin/chromedriver"


def browser_flags():
    flags = list(BROWSER_FLAGS)
    # The sandbox cannot start as root; users are not root, so only then.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


def start_driver():
    """A selenium Chrome session on Debian's chromium; the caller quits it."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = chromium_binary()
    for flag in browser_flags():
        options.add_argument(flag)
    profile = tempfile.mkdtemp(prefix="prof.")
    options.add_argument("--user-data-dir=" + profile)
    temp = own_temp_dir()
    try:
        driver = webdriver.Chrome(service=Service(chromedriver_binary(), env=temp_env(temp)),
                                  options=options)
    except Exception:
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(temp, ignore_errors=True)
        raise
    driver._test_folders = (profile, temp)
    return driver


def quit_driver(driver):
    try:
        driver.quit()
    finally:
        for folder in getattr(driver, "_test_folders", ()):
            shutil.rmtree(folder, ignore_errors=True)


def own_temp_dir():
    """A temporary folder for one driver and its browsers: Chromium leaves
    entries (org.chromium.Chromium.*) in its temporary folder even after a
    clean quit, so each gets one of its own, removed when it ends. Made in
    the test's temporary folder, whose path is short."""
    return tempfile.mkdtemp(prefix="drv.")


def temp_env(folder):
    return dict(os.environ, TMPDIR=folder)


# Marks every process this test run starts: they inherit the environment and
# keep it when they outlive their parent. Other runs on the machine, under the
# same user, start and end browsers of their own at the same time.
RUN_MARK = "TESSALY_TEST_RUN"
os.environ.setdefault(RUN_MARK, "%d.%s" % (os.getpid(), os.urandom(4).hex()))
BROWSER_NAMES = ("chromium", "chrome", "chromedriver", "headless_shell", "chrome_crashpad")


def _marked(pid):
    entry = ("%s=%s" % (RUN_MARK, os.environ[RUN_MARK])).encode()
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return entry in f.read().split(b"\0")
    except OSError:  # gone meanwhile, or not readable: not one of ours
        return False


def browser_processes():
    """Process ids of running chromium and chromedriver processes of this run:
    marked ones, and those below a marked one or below this process (Chromium
    writes its process titles over its helpers' environment)."""
    out = subprocess.run(["ps", "-u", str(os.getuid()), "-o", "pid=,ppid=,comm="],
                         capture_output=True, text=True).stdout
    parent, names = {}, {}
    for line in out.splitlines():
        pid, ppid, comm = (line.split(None, 2) + [""])[:3]
        parent[int(pid)] = int(ppid)
        # comm is cut to 15 characters: "chrome_crashpad" is the crash handler.
        names[int(pid)] = comm.strip()
    ours = {os.getpid(): True}

    def of_this_run(pid):
        chain = []
        while pid not in ours and pid in parent and pid > 1:
            if _marked(pid):
                ours[pid] = True
                break
            chain.append(pid)
            pid = parent[pid]
        verdict = ours.get(pid, False)
        for seen in chain:
            ours[seen] = verdict
        return verdict
    return {pid for pid, name in names.items() if name in BROWSER_NAMES and of_this_run(pid)}
