"""The system against plain selenium on one scenario, in one run.

T tests, each in a browser session of its own: open the demo site's /bench
page, then S times type a value into its input (replacing what is there),
click its button and wait for the result the page writes 50 ms later. The
scenario runs once through the installed launcher (a suite written for it,
`-n N`) and once through plain selenium in a fresh interpreter making the same
WebDriver calls (a session per test, N at a time), each with 1 thread and with
8. Printed: the wall times, their ratios, and the time from the program's
start to the first test's first action (the site's first request of /bench).

    /usr/bin/python3.11 bench/selenium_overhead.py --install build-example/install
"""
import argparse
import http.server
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3.11"
# The result's wait polls as often as the system's waits do (WAIT_FREQUENCY).
POLL = 0.1
WAIT = 5.0


def load_site():
    path = os.path.join(ROOT, "examples", "site", "server.py")
    spec = importlib.util.spec_from_file_location("demo_site", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Site:
    """The demo site with a note of the time of the first /bench request."""

    def __init__(self):
        site = load_site()
        owner = self
        self.first = None
        self.lock = threading.Lock()

        class Handler(site.Handler):
            def do_GET(self):
                if self.path.split("?", 1)[0] == "/bench":
                    with owner.lock:
                        if owner.first is None:
                            owner.first = time.monotonic()
                super().do_GET()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

    def reset(self):
        with self.lock:
            self.first = None

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


# ---- the plain selenium side (run in an interpreter of its own) ----

QUIET_FLAGS = ("--disable-background-networking", "--disable-sync",
               "--disable-component-update", "--no-first-run", "--no-default-browser-check",
               "--disable-default-apps", "--disable-dev-shm-usage")


def plain_test(base, steps, index):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    for flag in QUIET_FLAGS:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    # As the system's Chromium extension does: the browser makes its
    # temporary profile in a folder of the session's own, removed at the end
    # (a fresh --user-data-dir makes the first page load seconds slower).
    temp = tempfile.mkdtemp(prefix="bench.")
    service = Service(shutil.which("chromedriver") or "chromedriver",
                      env=dict(os.environ, TMPDIR=temp))
    driver = webdriver.Chrome(service=service, options=options)
    try:
        driver.get(base + "/bench")
        for step in range(steps):
            value = "t%d-s%d" % (index, step)
            field = driver.find_element(By.CSS_SELECTOR, "#value")
            field.clear()
            field.send_keys(value)
            driver.find_element(By.CSS_SELECTOR, "#go").click()
            expected = "готово " + value
            WebDriverWait(driver, WAIT, poll_frequency=POLL).until(
                lambda d: d.find_element(By.CSS_SELECTOR, "#result").text == expected)
    finally:
        driver.quit()
        shutil.rmtree(temp, ignore_errors=True)


def plain_main(base, tests, steps, threads):
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(threads) as pool:
        for future in [pool.submit(plain_test, base, steps, i) for i in range(tests)]:
            future.result()


# ---- the system's side: a suite for the launcher ----

def write_suite(folder, tests, steps):
    lines = ["from dsl import *", ""]
    for i in range(tests):
        body = ["    URL('/bench'),"]
        for step in range(steps):
            value = "t%d-s%d" % (i, step)
            body += ["    DATA('#value', %r)," % value, "    CLICK('#go'),",
                     "    ASSERT(ONE('#result') == %r)," % ("готово " + value)]
        lines += ["TEST['bench %d'](" % i] + body + [")", ""]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test_bench.py"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def timed(site, command, output):
    """(wall time, time to the first /bench request) of a program's run."""
    site.reset()
    start = time.monotonic()
    with open(output, "w", encoding="utf-8") as out:
        proc = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, timeout=900)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        with open(output, encoding="utf-8") as f:
            tail = f.read()[-3000:]
        raise SystemExit("bench: %s ended with status %d:\n%s" % (command[0], proc.returncode,
                                                                 tail))
    first = site.first - start if site.first is not None else float("nan")
    return wall, first


def main():
    parser = argparse.ArgumentParser(description="The system against plain selenium on one scenario.")
    parser.add_argument("--install", default=os.environ.get(
        "TESSALY_HOME", os.path.join(ROOT, "build-example", "install")),
        help="the installed system (default: $TESSALY_HOME, else build-example/install)")
    parser.add_argument("--tests", "-T", type=int, default=8)
    parser.add_argument("--steps", "-S", type=int, default=10)
    parser.add_argument("--threads", default="1,8", help="thread counts, comma-separated")
    parser.add_argument("--plain-worker", nargs=4, metavar=("BASE", "T", "S", "N"),
                        help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.plain_worker:
        base, tests, steps, threads = args.plain_worker
        plain_main(base, int(tests), int(steps), int(threads))
        return 0
    launcher = os.path.join(args.install, "launcher")
    if not os.access(launcher, os.X_OK):
        parser.error("no launcher in %s (build and install first, or give --install)"
                     % args.install)
    counts = [int(n) for n in args.threads.split(",") if n.strip()]
    site = Site()
    work = tempfile.mkdtemp(prefix="tslbench.")
    results = {}
    try:
        suite = os.path.join(work, "suite")
        write_suite(suite, args.tests, args.steps)
        for n in counts:
            system = timed(site, [launcher, suite, "--headless", "-P", "BASE_URL=" + site.base,
                                  "-n", str(n)], os.path.join(work, "system-%d.log" % n))
            plain = timed(site, [PYTHON, "-OO", "-u", os.path.abspath(__file__), "--plain-worker",
                                 site.base, str(args.tests), str(args.steps), str(n)],
                          os.path.join(work, "plain-%d.log" % n))
            results[n] = (system, plain)
    finally:
        site.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("scenario: T=%d tests, S=%d steps each; %d cores (os.cpu_count), load %s" % (
        args.tests, args.steps, os.cpu_count(), " ".join("%.1f" % x for x in os.getloadavg())))
    print("%-8s %12s %12s %10s %14s %14s" % ("threads", "system s", "selenium s", "ratio",
                                             "first act. s", "first (sel.) s"))
    for n, ((s_wall, s_first), (p_wall, p_first)) in results.items():
        print("%-8d %12.2f %12.2f %10.3f %14.2f %14.2f" % (n, s_wall, p_wall, s_wall / p_wall,
                                                          s_first, p_first))
    for n, ((s_wall, _), (p_wall, _)) in results.items():
        print("overhead -n %d: %+.1f%% of plain selenium" % (n, 100.0 * (s_wall / p_wall - 1)))
    if len(counts) > 1:
        low, high = min(counts), max(counts)
        print("speed-up -n %d over -n %d: system %.2fx, selenium %.2fx" % (
            high, low, results[low][0][0] / results[high][0][0],
            results[low][1][0] / results[high][1][0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
