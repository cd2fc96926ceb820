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
    driver = webdriver.Chrome(service=Service(chromedriver_binary()), options=options)
    driver._test_profile = profile
    return driver


def quit_driver(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(getattr(driver, "_test_profile", ""), ignore_errors=True)


def browser_processes():
    """Process ids of running chromium and chromedriver processes of this user.
    Under tools/test.sh, whose temporary folder is this run's own, only the
    processes started by this run count: other runs may drive browsers at the
    same time."""
    out = subprocess.run(["ps", "-u", str(os.getuid()), "-o", "pid=,comm="],
                         capture_output=True, text=True).stdout
    pids = set()
    for line in out.splitlines():
        pid, _, comm = line.strip().partition(" ")
        # comm is cut to 15 characters: "chrome_crashpad" is the crash handler.
        if comm.strip() in ("chromium", "chrome", "chromedriver", "headless_shell",
                            "chrome_crashpad") and _started_by_this_run(int(pid)):
            pids.add(int(pid))
    return pids


def _started_by_this_run(pid):
    own = os.environ.get("TMPDIR", "")
    if not own.startswith("/tmp/tsl."):
        return True
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            env = f.read().split(b"\0")
    except OSError:
        return True  # unreadable: counted, never overlooked
    for entry in env:
        if entry.startswith(b"TMPDIR="):
            value = entry[len(b"TMPDIR="):].decode(errors="replace")
            return value == own or value.startswith(own.rstrip("/") + "/")
    return False
