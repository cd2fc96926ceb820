"""The system against plain selenium on one scenario, in one run.

T tests, each in a browser session of its own: open the demo site's /bench
page, then S times type a value into its input (replacing what is there),
click its button and wait for the result the page writes 50 ms later. The
scenario runs through the installed launcher (a suite written for it, `-n N`)
and through plain selenium in a fresh interpreter (a session per test, N at a
time), each with 1 thread and with 8. Plain selenium runs it three times:
making the very WebDriver calls the system makes (the reference for the
system's own cost), as a minimal hand-written script (nine calls a step, for
scale), and as that script written as a pytest suite (a fixture starts and
ends each test's browser; pytest-xdist's -n N with 8 workers). Printed: the
wall times, their ratios, the time from the program's start to the first
test's first action (the site's first request of /bench), and the WebDriver
commands each side sent per step (every command of the run, counted by a
logging layer around the client's `execute`, over T x S).

    /usr/bin/python3.11 bench/selenium_overhead.py --install build-example/install --rounds 3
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


STATUS_SCRIPT = """var req = new XMLHttpRequest();
try { req.open("GET", document.URL, false); req.send(""); } catch (e) {}
return req.status;"""


# The top document's address and title in one script, as every record reads
# them.
URL_TITLE_SCRIPT = ("var d;"
                    "try { d = window.top.document; } catch (e) { return null; }"
                    "var u = d.URL, t = d.title;"
                    "return typeof u == 'string' && typeof t == 'string' ? [u, t] : null;")
# An element's tag name and attributes in one script that runs the client's
# attribute atom for each (the atom's text goes in its first blank).
TAG_ATTRIBUTES_SCRIPT = ("/* getAttribute */var get = (%s), el = arguments[0], out = [el.tagName];"
                         "for (var i = 1; i < arguments.length; i++)"
                         " out.push(get(el, arguments[i]));"
                         "return out;")

# A CSS search with the matches' state (enabled and displayed, by the
# client's visibility atom, whose text goes in the blank) in one script, as
# an action's single search makes it (the click's and the check's too, which
# ask no state).
SEARCH_STATE_SCRIPT = ("/* isDisplayed */var shown = (%s);"
                       "var found = Array.prototype.slice.call("
                       "document.querySelectorAll(arguments[0]));"
                       "return [found, found.map(function (el) {"
                       " return !el.disabled && shown(el); })];")


# Whether the browser could load the page at all (its own error page has an
# address of its own).
LOADED_SCRIPT = "return document.URL;"
# The read of a list of elements in one script, by tag as the system reads it.
READ_SCRIPT = """return arguments[0].map(function (el) {
  var tag = String(el.tagName).toLowerCase();
  return tag == 'input' ? el.value : el.textContent;
});"""


def start_driver():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    for flag in QUIET_FLAGS:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    # As the system's Chromium extension does: the browser makes its
    # temporary profile in a folder of the session's own, removed at the end
    # (a fresh --user-data-dir makes the first page load seconds slower).
    temp = tempfile.mkdtemp(prefix="bench.")
    service = Service(shutil.which("chromedriver") or "chromedriver",
                      env=dict(os.environ, TMPDIR=temp))
    return webdriver.Chrome(service=service, options=options), temp


def minimal_steps(driver, base, steps, index):
    """The scenario's page and steps as one writes them by hand: nine
    WebDriver calls a step."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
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


def minimal_test(base, steps, index):
    """The scenario as one writes it by hand."""
    driver, temp = start_driver()
    try:
        minimal_steps(driver, base, steps, index)
    finally:
        driver.quit()
        shutil.rmtree(temp, ignore_errors=True)


def same_calls_test(base, steps, index):
    """The scenario making the WebDriver calls the system makes for it, in
    the same order: the session set-up, the page address and title that
    every action records first (one script), the search with the element's
    state (one script), the field's tag, length limit and type with the
    address (one script), the click with the window handles around it and
    the address after it (the button's click also reads its tag and type,
    the file-input check, with the address before it), select-all and
    typing in one call, the typed value read back, the result's text read
    until it holds, the browser logs at the end. What is left is the
    system's own cost."""
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.remote import webelement
    driver, temp = start_driver()
    if webelement.getAttribute_js is None:
        webelement._load_js()
    tag_attributes = TAG_ATTRIBUTES_SCRIPT % webelement.getAttribute_js
    search_state = SEARCH_STATE_SCRIPT % webelement.isDisplayed_js

    def record():
        driver.execute_script(URL_TITLE_SCRIPT)

    def find(css):
        return driver.execute_script(search_state, css)[0][0]

    def click(el, file_check):
        if file_check:
            driver.execute_script(tag_attributes, el, "type")
        driver.window_handles
        el.click()
        driver.window_handles
        driver.current_url

    try:
        driver.window_handles
        driver.implicitly_wait(0)
        driver.set_script_timeout(30)
        driver.set_window_rect(width=1920, height=1080)
        record()
        driver.set_page_load_timeout(10)
        driver.get(base + "/bench")
        driver.execute_script(LOADED_SCRIPT)
        driver.execute_script(STATUS_SCRIPT)
        for step in range(steps):
            value = "t%d-s%d" % (index, step)
            record()
            field = find("#value")
            driver.execute_script(tag_attributes, field, "maxlength", "type")
            click(field, False)
            field.send_keys(Keys.CONTROL + "A" + Keys.NULL + value)
            while value not in (field.get_attribute("value") or ""):
                time.sleep(POLL)
            record()
            click(find("#go"), True)
            expected = "готово " + value
            record()
            while True:
                result = find("#result")
                if driver.execute_script(READ_SCRIPT, [result])[0] == expected:
                    break
                time.sleep(POLL)
        for _ in range(2):
            for kind in driver.log_types:
                driver.get_log(kind)
    finally:
        driver.quit()
        shutil.rmtree(temp, ignore_errors=True)


PLAIN = {"same": same_calls_test, "minimal": minimal_test}


def log_commands(path):
    """Writes the name of every WebDriver command sent into the file `path`
    (how the suite checks that both sides make the same calls)."""
    from selenium.webdriver.remote import remote_connection
    execute = remote_connection.RemoteConnection.execute
    lock = threading.Lock()
    # Appended to: the workers of one pytest-xdist run share the file.
    out = open(path, "a", encoding="utf-8")

    def logged(self, command, params):
        with lock:
            out.write(command + "\n")
            out.flush()
        return execute(self, command, params)
    remote_connection.RemoteConnection.execute = logged


def plain_main(kind, base, tests, steps, threads):
    from concurrent.futures import ThreadPoolExecutor
    if os.environ.get("BENCH_COMMAND_LOG"):
        log_commands(os.environ["BENCH_COMMAND_LOG"])
    test = PLAIN[kind]
    with ThreadPoolExecutor(threads) as pool:
        for future in [pool.submit(test, base, steps, i) for i in range(tests)]:
            future.result()


# A pytest + selenium suite as its user writes it: a fixture gives each test
# its browser (the blank: the benchmark script that the suite uses).
PYTEST_HEAD = '''import os
import runpy
import shutil

import pytest

BENCH = runpy.run_path(%r)
if os.environ.get("BENCH_COMMAND_LOG"):
    BENCH["log_commands"](os.environ["BENCH_COMMAND_LOG"])


@pytest.fixture
def driver():
    driver, temp = BENCH["start_driver"]()
    yield driver
    driver.quit()
    shutil.rmtree(temp, ignore_errors=True)
'''

# The minimal script as such a suite.
PYTEST_SUITE = PYTEST_HEAD + '''

@pytest.mark.parametrize("index", range(%d))
def test_bench(driver, index):
    BENCH["minimal_steps"](driver, %r, %d, index)
'''


def write_pytest_suite(folder, base, tests, steps):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test_bench.py"), "w", encoding="utf-8") as f:
        f.write(PYTEST_SUITE % (os.path.abspath(__file__), tests, base, steps))
    # An ini file of its own: no setting of a project around it applies.
    with open(os.path.join(folder, "pytest.ini"), "w", encoding="utf-8") as f:
        f.write("[pytest]\n")


def pytest_command(folder, threads):
    command = [PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", "--rootdir", folder,
               "-c", os.path.join(folder, "pytest.ini"), folder]
    return command + (["-n", str(threads)] if threads > 1 else [])


# ---- the system's side: a suite for the launcher ----

# Loaded by the system's interpreter from the extensions of the benchmark's
# own install: logs the run's WebDriver commands with the logger above.
COMMAND_LOG = '''import os, runpy
if os.environ.get("BENCH_COMMAND_LOG"):
    runpy.run_path(%r)["log_commands"](os.environ["BENCH_COMMAND_LOG"])
'''


def private_install(home, folder, extensions=None):
    """A launcher of its own beside links to the install's interpreter and
    modules, with the command logger among its extensions (or the modules
    of `extensions`, a dictionary of file names and texts); the launcher
    finds its install by where it lies."""
    if extensions is None:
        extensions = {"bench_command_log.py": COMMAND_LOG % os.path.abspath(__file__)}
    os.makedirs(folder)
    shutil.copy2(os.path.join(home, "launcher"), os.path.join(folder, "launcher"))
    for name in ("python", "modules", "tessaly"):
        os.symlink(os.path.join(home, name), os.path.join(folder, name))
    folder_of_extensions = os.path.join(folder, "extensions")
    shutil.copytree(os.path.join(home, "extensions"), folder_of_extensions)
    for name, text in extensions.items():
        with open(os.path.join(folder_of_extensions, name), "w", encoding="utf-8") as f:
            f.write(text)
    return os.path.join(folder, "launcher")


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


def run_program(command, output, env, timeout=900):
    """The wall time of a program's run, its output written to the file
    `output`; a failed run ends the benchmark with the output's end."""
    start = time.monotonic()
    with open(output, "w", encoding="utf-8") as out:
        proc = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, timeout=timeout,
                              env=env)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        with open(output, encoding="utf-8") as f:
            tail = f.read()[-3000:]
        raise SystemExit("bench: %s ended with status %d:\n%s" % (command[0], proc.returncode,
                                                                 tail))
    return wall


def timed(site, command, output, commands):
    """(wall time, time to the first /bench request, WebDriver commands
    sent) of a program's run."""
    site.reset()
    if os.path.exists(commands):
        os.remove(commands)
    start = time.monotonic()
    wall = run_program(command, output, dict(os.environ, BENCH_COMMAND_LOG=commands))
    first = site.first - start if site.first is not None else float("nan")
    with open(commands, encoding="utf-8") as f:
        sent = sum(1 for line in f if line.strip())
    return wall, first, sent


def add_install_option(parser):
    """The --install option of a benchmark that runs the launcher."""
    parser.add_argument("--install", default=os.environ.get(
        "TESSALY_HOME", os.path.join(ROOT, "build-example", "install")),
        help="the installed system (default: $TESSALY_HOME, else build-example/install)")


def check_install(parser, install):
    if not os.access(os.path.join(install, "launcher"), os.X_OK):
        parser.error("no launcher in %s (build and install first, or give --install)" % install)


def main():
    parser = argparse.ArgumentParser(description="The system against plain selenium on one scenario.")
    add_install_option(parser)
    parser.add_argument("--tests", "-T", type=int, default=8)
    parser.add_argument("--steps", "-S", type=int, default=10)
    parser.add_argument("--threads", default="1,8", help="thread counts, comma-separated")
    # The ramp-up pause spaces the first browser starts of a run (0.2 s after
    # each by default); plain selenium starts its sessions at once.
    parser.add_argument("--delay-threads", default="0",
                        help="the system's DELAY_THREADS for its runs (default 0)")
    parser.add_argument("--rounds", type=int, default=1,
                        help="rounds of every run; each side keeps its fastest (default 1)")
    parser.add_argument("--plain-worker", nargs=5, metavar=("KIND", "BASE", "T", "S", "N"),
                        help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.plain_worker:
        kind, base, tests, steps, threads = args.plain_worker
        plain_main(kind, base, int(tests), int(steps), int(threads))
        return 0
    check_install(parser, args.install)
    counts = [int(n) for n in args.threads.split(",") if n.strip()]
    site = Site()
    work = tempfile.mkdtemp(prefix="tslbench.")
    results = {}
    try:
        launcher = private_install(args.install, os.path.join(work, "install"))
        suite, pysuite = os.path.join(work, "suite"), os.path.join(work, "pytest")
        write_suite(suite, args.tests, args.steps)
        write_pytest_suite(pysuite, site.base, args.tests, args.steps)
        # The sides take turns, round after round, and each keeps its best
        # round: a burst of other work on the machine hits one round, not
        # one side.
        for _ in range(args.rounds):
            for n in counts:
                row = results.setdefault(n, {})
                runs = {"system": [launcher, suite, "--headless", "-P", "BASE_URL=" + site.base,
                                   "-P", "DELAY_THREADS=%s" % args.delay_threads, "-n", str(n)]}
                for kind in PLAIN:
                    runs[kind] = [PYTHON, "-OO", "-u", os.path.abspath(__file__), "--plain-worker",
                                  kind, site.base, str(args.tests), str(args.steps), str(n)]
                runs["pytest"] = pytest_command(pysuite, n)
                for side, command in runs.items():
                    got = timed(site, command, os.path.join(work, "%s-%d.log" % (side, n)),
                                os.path.join(work, "commands.txt"))
                    if side not in row or got[0] < row[side][0]:
                        row[side] = got
    finally:
        site.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("scenario: T=%d tests, S=%d steps each, best of %d rounds; %d cores (os.cpu_count),"
          " load %s; system with DELAY_THREADS=%s" % (
              args.tests, args.steps, args.rounds, os.cpu_count(),
              " ".join("%.1f" % x for x in os.getloadavg()), args.delay_threads))
    print("selenium, same calls: the WebDriver calls the system makes; minimal: nine a step;"
          " pytest: the minimal script as a pytest suite (pytest-xdist with more than 1)")
    print("%-8s %10s %10s %10s %10s %10s %10s %10s %10s %10s" % (
        "threads", "system s", "same s", "minimal s", "pytest s", "/same", "/minimal",
        "/pytest", "first s", "first(same)"))
    for n, row in results.items():
        (s_wall, s_first, _), (p_wall, p_first, _) = row["system"], row["same"]
        m_wall, t_wall = row["minimal"][0], row["pytest"][0]
        print("%-8d %10.2f %10.2f %10.2f %10.2f %10.3f %10.3f %10.3f %10.2f %10.2f" % (
            n, s_wall, p_wall, m_wall, t_wall, s_wall / p_wall, s_wall / m_wall,
            s_wall / t_wall, s_first, p_first))
    steps = args.tests * args.steps
    print("WebDriver commands per step (all the run's commands / %d steps):" % steps)
    print("%-8s %10s %10s %10s %10s" % ("threads", "system", "same", "minimal", "pytest"))
    for n, row in results.items():
        print("%-8d %10.1f %10.1f %10.1f %10.1f" % (
            n, *(row[side][2] / steps for side in ("system", "same", "minimal", "pytest"))))
    for n, row in results.items():
        print("overhead -n %d: %+.1f%% of selenium making the same calls, %+.1f%% of the minimal"
              " script, %+.1f%% of pytest + selenium" % (
                  n, 100.0 * (row["system"][0] / row["same"][0] - 1),
                  100.0 * (row["system"][0] / row["minimal"][0] - 1),
                  100.0 * (row["system"][0] / row["pytest"][0] - 1)))
    if len(counts) > 1:
        low, high = min(counts), max(counts)
        print("speed-up -n %d over -n %d: system %.2fx, selenium (same calls) %.2fx" % (
            high, low, results[low]["system"][0] / results[high]["system"][0],
            results[low]["same"][0] / results[high]["same"][0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
