"""Actions through a frame pointer against the same actions with the frames
entered by hand, in one run of the launcher.

A page holds a frame that holds a second frame. Each route is a test of its
own that repeats one action: a read two frames deep, a read one frame deep
and a click two frames deep, written once with `FP` and once as `FRAME`
steps around the plain action, as a tester writes both:

    ASSERT(ONE(FP("#f1", "#f2", "#t")) == "deep")
    FRAME("#f1"), FRAME("#f2"), ASSERT(ONE("#t") == "deep"), FRAME()

Printed per action: the time and the WebDriver commands of one action on
each route (from the start of its first step to the end of its last, the
records between them included; the median time of the route's actions)
and the ratio pointer/frames. Times and
commands are logged by a reporter and a logging layer around the client's
`execute`, as the todo app benchmark logs them.

    /usr/bin/python3.11 bench/frame_pointer.py --install build-example/install --repeat 8
"""
import argparse
import http.server
import os
import shutil
import statistics
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import todo_app  # noqa: E402 - after its folder is on the path

overhead = todo_app.overhead

PAGES = {
    "/": "<html><body><iframe id='f1' src='/one'></iframe></body></html>",
    "/one": ("<html><body><p id='t1'>one</p>"
             "<iframe id='f2' src='/two'></iframe></body></html>"),
    "/two": ("<html><body><p id='t'>deep</p>"
             "<button id='b' onclick='this.textContent = +this.textContent + 1'>0</button>"
             "</body></html>"),
}

# (action, the step through the pointer, the steps through FRAME)
ACTIONS = [
    ("ONE two frames deep", ['ASSERT(ONE(FP("#f1", "#f2", "#t")) == "deep")'],
     ['FRAME("#f1")', 'FRAME("#f2")', 'ASSERT(ONE("#t") == "deep")', "FRAME()"]),
    ("ONE one frame deep", ['ASSERT(ONE(FP("#f1", "#t1")) == "one")'],
     ['FRAME("#f1")', 'ASSERT(ONE("#t1") == "one")', "FRAME()"]),
    ("CLICK two frames deep", ['CLICK(FP("#f1", "#f2", "#b"))'],
     ['FRAME("#f1")', 'FRAME("#f2")', 'CLICK("#b")', "FRAME()"]),
]
ROUTES = ("FP", "FRAME")


class Site:
    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = PAGES.get(self.path.split("?", 1)[0])
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.end_headers()
                self.wfile.write((body or "").encode())

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def route_mark(index, route):
    """The address each route's test opens: it tells the actions after it apart."""
    return "/?route=%d-%s" % (index, route)


def write_suite(folder, repeat):
    lines = ["from dsl import *", ""]
    for index, (name, pointer, frames) in enumerate(ACTIONS):
        for route, steps in zip(ROUTES, (pointer, frames)):
            lines.append("TEST[%r](" % ("%s %s" % (name, route)))
            lines.append("    URL(%r)," % route_mark(index, route))
            lines += ["    %s," % step for _ in range(repeat) for step in steps]
            lines += [")", ""]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test_frames.py"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


# Loaded by the system's interpreter from the private install's extensions:
# the command logger, and a reporter that logs every action's name, start
# and time.
EXTENSION = '''import os, runpy
from report import BaseReport

if os.environ.get("BENCH_COMMAND_LOG"):
    _BENCH = runpy.run_path(%r)
    _BENCH["todo_app"].log_commands(os.environ["BENCH_COMMAND_LOG"])


class BenchFrames(BaseReport):
    def action(self, report):
        if os.environ.get("BENCH_STEP_LOG"):
            _BENCH["todo_app"].note(os.environ["BENCH_STEP_LOG"], {
                "name": str(report.action_name), "start": report.timestamp,
                "time": report.time, "status": report.status})
'''


def per_route(steps, sent, repeat):
    """{(action index, route): (seconds, commands) per action}: each action
    spans from the start of its first step to the end of its last; the
    median time of the route's actions, their mean count of commands."""
    marks = {repr(route_mark(i, r)): (i, r) for i in range(len(ACTIONS)) for r in ROUTES}
    taken = {}
    key = None
    for step in steps:
        mark = next((k for text, k in marks.items() if text in step["name"]), None)
        if mark:
            key = mark
            taken[key] = []
            continue
        if key is None:
            continue
        if step["status"] != "PASSED":
            sys.exit("%s failed: %s" % (step["name"], step["status"]))
        taken[key].append(step)
    out = {}
    for (index, route), route_steps in taken.items():
        size = len(ACTIONS[index][1 if route == "FP" else 2])
        times, commands = [], 0
        for first in range(0, size * repeat, size):
            action = route_steps[first:first + size]
            start, end = action[0]["start"], action[-1]["start"] + action[-1]["time"]
            times.append(end - start)
            commands += sum(1 for at in sent if start <= at <= end)
        out[index, route] = (statistics.median(times), commands / repeat)
    return out


def read_log(path):
    import json
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def show(results, args):
    print("frame pointer against FRAME steps: %d actions per route, one run; %d cores"
          " (os.cpu_count), load %s" % (args.repeat, os.cpu_count(),
                                        " ".join("%.1f" % x for x in os.getloadavg())))
    print("%-22s %9s %9s %7s %9s %9s %7s" % ("per action", "FP ms", "FRAME ms", "ratio",
                                            "FP cmds", "FRAME cmds", "ratio"))
    for index, (name, _, _) in enumerate(ACTIONS):
        (t_fp, c_fp), (t_fr, c_fr) = results[index, "FP"], results[index, "FRAME"]
        print("%-22s %9.1f %9.1f %7.2f %9.1f %9.1f %7.2f" % (
            name, 1e3 * t_fp, 1e3 * t_fr, t_fp / t_fr, c_fp, c_fr, c_fp / c_fr))


def main():
    parser = argparse.ArgumentParser(description="Actions through a frame pointer against"
                                                 " FRAME steps.")
    overhead.add_install_option(parser)
    parser.add_argument("--repeat", type=int, default=8,
                        help="actions per route (default 8; fewer for a short run)")
    args = parser.parse_args()
    overhead.check_install(parser, args.install)
    site = Site()
    work = tempfile.mkdtemp(prefix="tslframes.")
    try:
        launcher = overhead.private_install(args.install, os.path.join(work, "install"),
                                            {"bench_frames.py": EXTENSION % os.path.abspath(__file__)})
        suite = os.path.join(work, "suite")
        write_suite(suite, args.repeat)
        logs = [os.path.join(work, "commands.jsonl"), os.path.join(work, "steps.jsonl")]
        env = dict(os.environ, BENCH_COMMAND_LOG=logs[0], BENCH_STEP_LOG=logs[1])
        overhead.run_program([launcher, suite, "--headless", "-P", "BASE_URL=" + site.base,
                              "-P", "DELAY_THREADS=0", "-P", "REPORTS=console,benchframes",
                              "-n", "1"], os.path.join(work, "run.log"), env)
        sent = sorted(entry["at"] for entry in read_log(logs[0]))
        results = per_route(read_log(logs[1]), sent, args.repeat)
    finally:
        site.stop()
        shutil.rmtree(work, ignore_errors=True)
    show(results, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
