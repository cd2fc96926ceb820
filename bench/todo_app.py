"""The system against pytest + selenium on a single-page app, suite for suite.

The demo site's /todo page behaves as today's single-page apps do: its list
is drawn again by script after every change, its input adds on Enter, a
double click opens an edit field, its filters are routes in the address's
hash. One table of cases (add, edit, toggle, filter, route) is written out
twice: as a suite for the launcher, with the DSL as a tester writes it, and
as a pytest + selenium suite as an expert writes it (a fresh headless
Chromium per test, explicit WebDriverWait polling every 50 ms; pytest-xdist
for more than one worker). Both run at 1 and 8 workers, the system also with
-vc (its sessions kept and cleaned between tests). Printed: the wall times
and their ratios, then per action type the system's mean time and WebDriver
commands per action beside the selenium calls of the same step (times and
commands of each action or step, logged by a reporter and a logging layer
around the client's `execute`, matched by process, thread and time).

    /usr/bin/python3.11 bench/todo_app.py --install build-example/install --rounds 2
"""
import argparse
import collections
import json
import os
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import selenium_overhead as overhead  # noqa: E402 - after its folder is on the path

PYTHON = overhead.PYTHON
POLL = 0.05
WAIT = 5.0

# The cases: (name, steps). A step is (kind, *arguments); `item` numbers
# count from 1 in the list as shown.
CASES = [
    ("одно дело", [("open", "/todo"), ("add", "Купить хлеб"), ("count", "#todo-list li", 1),
                   ("text", "#todo-list li:nth-child(1) label", "Купить хлеб"),
                   ("text", "#todo-count", "Осталось: 1")]),
    ("три дела по порядку", [("open", "/todo"), ("add", "Первое"), ("add", "Второе"),
                             ("add", "Третье"), ("count", "#todo-list li", 3),
                             ("text", "#todo-list li:nth-child(1) label", "Первое"),
                             ("text", "#todo-list li:nth-child(3) label", "Третье")]),
    ("пробелы обрезаются", [("open", "/todo"), ("add", "  Молоко  "),
                            ("text", "#todo-list li:nth-child(1) label", "Молоко")]),
    ("поле пустеет", [("open", "/todo"), ("add", "Сыр"), ("count", "#todo-list li", 1),
                      ("text", "#new-todo", "")]),
    ("заголовок считает дела", [("open", "/todo"), ("add", "А"), ("add", "Б"),
                                ("title", "Дела (2)")]),
    ("отметка", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("toggle", 1),
                 ("count", "#todo-list li.completed", 1), ("text", "#todo-count", "Осталось: 1")]),
    ("отметка снимается", [("open", "/todo"), ("add", "А"), ("toggle", 1),
                           ("text", "#todo-count", "Осталось: 0"), ("toggle", 1),
                           ("text", "#todo-count", "Осталось: 1")]),
    ("все отмечены", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("add", "В"),
                      ("toggle", 1), ("toggle", 2), ("toggle", 3),
                      ("count", "#todo-list li.completed", 3), ("title", "Дела")]),
    ("удаление выполненных", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("toggle", 1),
                              ("click", "#clear-completed"), ("count", "#todo-list li", 1),
                              ("text", "#todo-list li:nth-child(1) label", "Б")]),
    ("удаление дела", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("add", "В"),
                       ("destroy", 2), ("count", "#todo-list li", 2),
                       ("text", "#todo-list li:nth-child(2) label", "В")]),
    ("правка", [("open", "/todo"), ("add", "Черновик"), ("edit", 1, "Чистовик", "ENTER"),
                ("text", "#todo-list li:nth-child(1) label", "Чистовик")]),
    ("правка второго", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("add", "В"),
                        ("edit", 2, "Бэ", "ENTER"), ("count", "#todo-list li", 3),
                        ("text", "#todo-list li:nth-child(2) label", "Бэ")]),
    ("правка обрезает пробелы", [("open", "/todo"), ("add", "А"), ("edit", 1, "  Я  ", "ENTER"),
                                 ("text", "#todo-list li:nth-child(1) label", "Я")]),
    ("правка отменяется", [("open", "/todo"), ("add", "Старое"),
                           ("edit", 1, "Новое", "ESCAPE"), ("count", "#todo-list .edit", 0),
                           ("text", "#todo-list li:nth-child(1) label", "Старое")]),
    ("правка дважды", [("open", "/todo"), ("add", "1"), ("edit", 1, "2", "ENTER"),
                       ("edit", 1, "3", "ENTER"),
                       ("text", "#todo-list li:nth-child(1) label", "3")]),
    ("фильтр активных", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("toggle", 1),
                         ("filter", "Активные"), ("url", "/todo#/active"),
                         ("count", "#todo-list li", 1),
                         ("text", "#todo-list li:nth-child(1) label", "Б")]),
    ("фильтр выполненных", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("toggle", 1),
                            ("filter", "Выполненные"), ("url", "/todo#/completed"),
                            ("count", "#todo-list li", 1),
                            ("text", "#todo-list li:nth-child(1) label", "А")]),
    ("снова все", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("toggle", 2),
                   ("filter", "Выполненные"), ("count", "#todo-list li", 1),
                   ("filter", "Все"), ("text", "#filters a.selected", "Все"),
                   ("count", "#todo-list li", 2)]),
    ("отметка под фильтром", [("open", "/todo"), ("add", "А"), ("add", "Б"),
                              ("filter", "Активные"), ("toggle", 1),
                              ("count", "#todo-list li", 1),
                              ("text", "#todo-list li:nth-child(1) label", "Б")]),
    ("выбранный фильтр", [("open", "/todo"), ("add", "А"), ("filter", "Выполненные"),
                          ("text", "#filters a.selected", "Выполненные"),
                          ("filter", "Активные"), ("text", "#filters a.selected", "Активные")]),
    ("добавление под фильтром", [("open", "/todo"), ("add", "А"), ("toggle", 1),
                                 ("filter", "Выполненные"), ("add", "Б"),
                                 ("count", "#todo-list li", 1),
                                 ("text", "#todo-count", "Осталось: 1")]),
    ("маршрут при загрузке", [("open", "/todo#/active"), ("add", "А"), ("add", "Б"),
                              ("toggle", 1), ("count", "#todo-list li", 1),
                              ("text", "#filters a.selected", "Активные")]),
    ("маршрут по адресу", [("open", "/todo"), ("add", "А"), ("add", "Б"), ("toggle", 2),
                           ("open", "/todo#/completed"), ("count", "#todo-list li", 1),
                           ("text", "#todo-list li:nth-child(1) label", "Б"),
                           ("open", "/todo#/active"),
                           ("text", "#todo-list li:nth-child(1) label", "А")]),
    ("новая загрузка всё забывает", [("open", "/todo"), ("add", "А"), ("open", "/"),
                                     ("open", "/todo"), ("count", "#todo-list li", 0),
                                     ("title", "Дела")]),
]

ITEM = "#todo-list li:nth-child(%d)"
EDITED = "#todo-list li.editing .edit"
# The action type of each step's parts: the system's action and the
# selenium step it is compared with.
PARTS = {"open": ["URL"], "add": ["DATA"], "toggle": ["CLICK"], "destroy": ["CLICK"],
         "click": ["CLICK"], "filter": ["CLICK"], "edit": ["DOUBLE_CLICK", "DATA"],
         "count": ["COUNT"], "text": ["ONE"], "url": ["PAGE_URL"], "title": ["PAGE_TITLE"]}


# ---- the system's suite ----

def dsl_lines(step):
    kind, args = step[0], step[1:]
    if kind == "open":
        return ["URL(%r)" % args[0]]
    if kind == "add":
        return ["DATA('#new-todo', %r, press='ENTER')" % args[0]]
    if kind in ("toggle", "destroy"):
        return ["CLICK(%r)" % ("css::" + ITEM % args[0] + " ." + kind)]
    if kind == "click":
        return ["CLICK(%r)" % args[0]]
    if kind == "filter":
        return ["CLICK(%r)" % ("link::" + args[0])]
    if kind == "edit":
        item, text, key = args
        return ["DOUBLE_CLICK(%r)" % ("css::" + ITEM % item + " label"),
                "DATA(%r, %r, press=%r)" % ("css::" + EDITED, text, key)]
    if kind == "count" and args[1] == 0:
        # COUNT needs a match: absence is the absence check's.
        return ["NOT(%r)" % ("css::" + args[0])]
    if kind == "count":
        return ["ASSERT(COUNT(%r) == %d)" % ("css::" + args[0], args[1])]
    if kind == "text":
        return ["ASSERT(ONE(%r) == %r)" % ("css::" + args[0], args[1])]
    if kind == "url":
        return ["ASSERT(PAGE_URL == CONFIG.BASE_URL + %r)" % args[0]]
    if kind == "title":
        return ["ASSERT(PAGE_TITLE == %r)" % args[0]]
    raise ValueError(kind)


def write_suite(folder, cases=CASES):
    lines = ["from dsl import *", "from parameter import CONFIG", ""]
    for name, steps in cases:
        lines.append("TEST[%r](" % name)
        lines += ["    %s," % line for step in steps for line in dsl_lines(step)]
        lines += [")", ""]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test_todo.py"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


# ---- the pytest + selenium suite ----

class Steps:
    """The steps as an expert writes them: every element is waited for in
    the state the step needs, every result until it holds."""

    def __init__(self, driver, base):
        from selenium.common.exceptions import StaleElementReferenceException
        from selenium.webdriver.support.ui import WebDriverWait
        self.driver, self.base = driver, base
        # The list is drawn anew after every change: an element read
        # between two drawings is gone, and the wait reads it again.
        self.wait = WebDriverWait(driver, WAIT, poll_frequency=POLL,
                                  ignored_exceptions=[StaleElementReferenceException])

    def clickable(self, by, what):
        from selenium.webdriver.support import expected_conditions as EC
        return self.wait.until(EC.element_to_be_clickable((by, what)))

    def open(self, path):
        self.driver.get(self.base + path)

    def add(self, text):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        self.clickable(By.CSS_SELECTOR, "#new-todo").send_keys(text + Keys.ENTER)

    def click(self, css):
        from selenium.webdriver.common.by import By
        self.clickable(By.CSS_SELECTOR, css).click()

    def toggle(self, item):
        self.click(ITEM % item + " .toggle")

    def destroy(self, item):
        self.click(ITEM % item + " .destroy")

    def filter(self, text):
        from selenium.webdriver.common.by import By
        self.clickable(By.LINK_TEXT, text).click()

    def double_click(self, item):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        label = self.clickable(By.CSS_SELECTOR, ITEM % item + " label")
        ActionChains(self.driver).double_click(label).perform()

    def retype(self, text, key):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        field = self.clickable(By.CSS_SELECTOR, EDITED)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text + getattr(Keys, key))

    def count(self, css, n):
        from selenium.webdriver.common.by import By
        self.wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, css)) == n)

    def text(self, css, text):
        from selenium.webdriver.common.by import By

        def shown(d):
            el = d.find_element(By.CSS_SELECTOR, css)
            if el.tag_name == "input":
                return el.get_property("value") == text
            return el.text == text
        self.wait.until(shown)

    def url(self, path):
        from selenium.webdriver.support import expected_conditions as EC
        self.wait.until(EC.url_to_be(self.base + path))

    def title(self, text):
        from selenium.webdriver.support import expected_conditions as EC
        self.wait.until(EC.title_is(text))


def selenium_parts(steps, step):
    """(action type, call) of each part of a step."""
    kind, args = step[0], step[1:]
    if kind == "edit":
        item, text, key = args
        return [("DOUBLE_CLICK", lambda: steps.double_click(item)),
                ("DATA", lambda: steps.retype(text, key))]
    label = "NOT" if kind == "count" and args[1] == 0 else PARTS[kind][0]
    return [(label, lambda: getattr(steps, kind)(*args))]


def run_case(driver, base, index):
    steps = Steps(driver, base)
    log = os.environ.get("BENCH_STEP_LOG")
    for step in CASES[index][1]:
        for label, call in selenium_parts(steps, step):
            start = time.time()
            call()
            if log:
                note(log, {"label": label, "start": start, "time": time.time() - start})


PYTEST_SUITE = overhead.PYTEST_HEAD + '''

@pytest.mark.parametrize("index", range(%d), ids=%r)
def test_todo(driver, index):
    BENCH["run_case"](driver, %r, index)
'''

start_driver = overhead.start_driver


def write_pytest_suite(folder, base, cases=CASES):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test_todo.py"), "w", encoding="utf-8") as f:
        f.write(PYTEST_SUITE % (os.path.abspath(__file__), len(cases),
                                [name for name, _ in cases], base))
    with open(os.path.join(folder, "pytest.ini"), "w", encoding="utf-8") as f:
        f.write("[pytest]\n")


# ---- logs: WebDriver commands, the system's actions, selenium's steps ----

_LOCK = threading.Lock()


def note(path, entry):
    """Appends a JSON line with the process and thread: the workers of one
    pytest-xdist run share the file."""
    entry.update(pid=os.getpid(), thread=threading.current_thread().name)
    with _LOCK, open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def log_commands(path):
    from selenium.webdriver.remote import remote_connection
    execute = remote_connection.RemoteConnection.execute

    def logged(self, command, params):
        note(path, {"command": command, "at": time.time()})
        return execute(self, command, params)
    remote_connection.RemoteConnection.execute = logged


# Loaded by the system's interpreter from the private install's extensions:
# the command logger above, and a reporter that logs every action's type,
# start and time.
EXTENSION = '''import os, runpy
from report import BaseReport

if os.environ.get("BENCH_COMMAND_LOG"):
    _BENCH = runpy.run_path(%r)
    _BENCH["log_commands"](os.environ["BENCH_COMMAND_LOG"])


class BenchActions(BaseReport):
    def action(self, report):
        if os.environ.get("BENCH_STEP_LOG"):
            _BENCH["note"](os.environ["BENCH_STEP_LOG"], {
                "label": _BENCH["action_type"](report.action_name), "start": report.timestamp,
                "time": report.time, "status": report.status, "worker": report.thread_id})
'''


def action_type(name):
    """The action type of a record's action name ("ASSERT(COUNT(...) == 1)"
    is a COUNT check)."""
    name = str(name)
    if name.startswith("ASSERT("):
        name = name[len("ASSERT("):]
    return name.split("(", 1)[0].split(" ", 1)[0]


def private_install(home, folder):
    return overhead.private_install(home, folder,
                                    {"bench_todo.py": EXTENSION % os.path.abspath(__file__)})


def per_action(steps_log, commands_log):
    """{action type: [actions, seconds, commands]} from the two logs: a
    command belongs to the action or step of its process and thread that
    was running when it was sent."""
    def read(path):
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    by_thread = collections.defaultdict(list)
    for entry in read(commands_log):
        by_thread[entry["pid"], entry["thread"]].append(entry["at"])
    for times in by_thread.values():
        times.sort()
    out = {}
    for step in read(steps_log):
        row = out.setdefault(step["label"], [0, 0.0, 0])
        row[0] += 1
        row[1] += step["time"]
        thread = step.get("worker", step["thread"])
        sent = by_thread.get((step["pid"], thread), [])
        end = step["start"] + step["time"]
        row[2] += sum(1 for at in sent if step["start"] <= at <= end)
    return out


def run(command, output, logs):
    for path in logs:
        if os.path.exists(path):
            os.remove(path)
    env = dict(os.environ, BENCH_COMMAND_LOG=logs[0], BENCH_STEP_LOG=logs[1])
    wall = overhead.run_program(command, output, env, timeout=1800)
    return wall, per_action(logs[1], logs[0])


ORDER = ["URL", "DATA", "CLICK", "DOUBLE_CLICK", "COUNT", "ONE", "NOT", "PAGE_URL", "PAGE_TITLE"]


def show(results, counts, args):
    print("todo app: %d cases, best of %d rounds; %d cores (os.cpu_count), load %s" % (
        len(CASES), args.rounds, os.cpu_count(),
        " ".join("%.1f" % x for x in os.getloadavg())))
    print("system: the launcher (-vc: sessions kept and cleaned between tests);"
          " pytest: pytest + selenium, a browser per test (pytest-xdist with more than 1)")
    print("%-8s %10s %10s %10s %10s %10s" % ("workers", "system s", "-vc s", "pytest s",
                                             "/pytest", "-vc/pytest"))
    for n in counts:
        row = results[n]
        s, v, p = row["system"][0], row["vacuum"][0], row["pytest"][0]
        print("%-8d %10.2f %10.2f %10.2f %10.3f %10.3f" % (n, s, v, p, s / p, v / p))
    for n in counts:
        row = results[n]
        print("per action type, %d worker%s (system without -vc beside pytest + selenium):"
              % (n, "s" if n > 1 else ""))
        print("  %-13s %7s %11s %11s %11s %11s" % ("action", "count", "system ms", "commands",
                                                   "selenium ms", "calls"))
        ours, theirs = row["system"][1], row["pytest"][1]
        for label in ORDER + sorted(set(ours) - set(ORDER)):
            if label not in ours and label not in theirs:
                continue
            a = ours.get(label, [0, 0.0, 0])
            b = theirs.get(label, [0, 0.0, 0])
            print("  %-13s %7d %11.1f %11.1f %11.1f %11.1f" % (
                label, a[0], 1e3 * a[1] / max(a[0], 1), a[2] / max(a[0], 1),
                1e3 * b[1] / max(b[0], 1), b[2] / max(b[0], 1)))


def main():
    parser = argparse.ArgumentParser(description="The system against pytest + selenium on a"
                                                 " single-page app.")
    overhead.add_install_option(parser)
    parser.add_argument("--workers", default="1,8", help="worker counts, comma-separated")
    parser.add_argument("--cases", type=int, default=len(CASES),
                        help="run only the first N cases (a short run)")
    parser.add_argument("--rounds", type=int, default=1,
                        help="rounds of every run; each side keeps its fastest (default 1)")
    args = parser.parse_args()
    overhead.check_install(parser, args.install)
    del CASES[args.cases:]
    counts = [int(n) for n in args.workers.split(",") if n.strip()]
    server, base = overhead.load_site().start()
    work = tempfile.mkdtemp(prefix="tsltodo.")
    results = {}
    try:
        launcher = private_install(args.install, os.path.join(work, "install"))
        suite, pysuite = os.path.join(work, "suite"), os.path.join(work, "pytest")
        write_suite(suite)
        write_pytest_suite(pysuite, base)
        logs = [os.path.join(work, "commands.jsonl"), os.path.join(work, "steps.jsonl")]
        # The sides take turns, round after round, and each keeps its best.
        for _ in range(args.rounds):
            for n in counts:
                row = results.setdefault(n, {})
                system = [launcher, suite, "--headless", "-P", "BASE_URL=" + base,
                          "-P", "DELAY_THREADS=0", "-P", "REPORTS=console,benchactions",
                          "-n", str(n)]
                runs = {"system": system, "vacuum": system + ["-vc"],
                        "pytest": overhead.pytest_command(pysuite, n)}
                for side, command in runs.items():
                    got = run(command, os.path.join(work, "%s-%d.log" % (side, n)), logs)
                    if side not in row or got[0] < row[side][0]:
                        row[side] = got
    finally:
        server.shutdown()
        server.server_close()
        shutil.rmtree(work, ignore_errors=True)
    show(results, counts, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
