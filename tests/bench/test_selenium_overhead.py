"""The benchmark script runs on a tiny scenario (one test, one step) and
prints its comparison; speed itself is measured by running the script. Its
plain-selenium reference makes the very WebDriver calls the system makes."""
import importlib.util
import os
import re
import subprocess
from pathlib import Path

from support.private_install import Install

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "bench" / "selenium_overhead.py"
PYTHON = "/usr/bin/python3.11"


def test_the_benchmark_runs_a_tiny_scenario(tessaly_home, no_leftover_browsers):
    proc = subprocess.run(
        [PYTHON, str(SCRIPT), "--install", str(tessaly_home), "-T", "1", "-S", "1",
         "--threads", "1,2"], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    out = proc.stdout
    assert out.startswith("scenario: T=1 tests, S=1 steps each, best of 1 rounds; ")
    number = r" +([\d.]+)"
    times, commands = out.split("WebDriver commands per step")
    rows = re.findall(r"^([12])" + number * 9 + "$", times, re.M)
    assert [row[0] for row in rows] == ["1", "2"]
    for (_, system, same, minimal, pytest_, to_same, to_minimal, to_pytest, first,
         first_same) in rows:
        assert min(float(system), float(same), float(minimal), float(pytest_)) > 0
        assert float(first) < float(system)
        assert abs(float(to_same) - float(system) / float(same)) < 0.01
        assert abs(float(to_minimal) - float(system) / float(minimal)) < 0.01
        assert abs(float(to_pytest) - float(system) / float(pytest_)) < 0.01
    # Commands per step: every side's whole run over its one step (how often
    # a wait polls depends on the machine). The minimal script and its pytest
    # form send at least the step's seven (one poll) and the session's three;
    # the system more.
    assert commands.startswith(" (all the run's commands / 1 steps):\n")
    counts = re.findall(r"^([12])" + number * 4 + "$", commands, re.M)
    assert [row[0] for row in counts] == ["1", "2"]
    for _, system, same, minimal, pytest_ in counts:
        assert min(float(minimal), float(pytest_)) >= 10
        assert min(float(system), float(same)) > max(float(minimal), float(pytest_))
    assert re.search(r"^overhead -n 1: [+-][\d.]+% of selenium making the same calls, "
                     r"[+-][\d.]+% of the minimal script, [+-][\d.]+% of pytest \+ selenium$",
                     out, re.M)
    assert re.search(r"^speed-up -n 2 over -n 1: system [\d.]+x, selenium \(same calls\) "
                     r"[\d.]+x$", out, re.M)


# Loaded by the system's interpreter: logs the run's WebDriver commands with
# the benchmark's own logger.
COMMAND_LOG = '''import os, runpy
if os.environ.get("BENCH_COMMAND_LOG"):
    runpy.run_path(%r)["log_commands"](os.environ["BENCH_COMMAND_LOG"])
''' % str(SCRIPT)


def test_the_reference_makes_the_systems_webdriver_calls(tessaly_home, tmp_path,
                                                         no_leftover_browsers):
    spec = importlib.util.spec_from_file_location("selenium_overhead", SCRIPT)
    bench = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(bench)
    install = Install(tessaly_home, tmp_path / "install")
    install.add_extension("command_log.py", COMMAND_LOG)
    suite, system, plain = tmp_path / "suite", tmp_path / "system.txt", tmp_path / "plain.txt"
    bench.write_suite(str(suite), 1, 2)
    site = bench.Site()
    try:
        proc = install.run(suite, "-P", "BASE_URL=" + site.base,
                           env={"BENCH_COMMAND_LOG": str(system)})
        assert proc.returncode == 0, proc.stdout + proc.stderr
        subprocess.run([PYTHON, "-OO", str(SCRIPT), "--plain-worker", "same", site.base, "1",
                        "2", "1"], env=dict(os.environ, BENCH_COMMAND_LOG=str(plain)),
                       check=True, timeout=120)
    finally:
        site.stop()
    calls = system.read_text().split()
    # Each step's select-all and text go in one typing call.
    assert "clickElement" in calls and calls.count("sendKeysToElement") == 2
    assert polled_once(plain.read_text().split()) == polled_once(calls)


def polled_once(calls):
    """The calls with the page scripts between two other commands counted as
    one: the waits (the typed value read back, the result's text) poll by
    scripts, and how often depends on how soon the page answers, which a
    loaded machine makes later."""
    out = []
    for call in calls:
        if not (call == "w3cExecuteScript" and out and out[-1] == call):
            out.append(call)
    return out


def test_without_an_install_the_benchmark_says_so(tmp_path):
    proc = subprocess.run([PYTHON, str(SCRIPT), "--install", str(tmp_path)],
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 2 and "no launcher in %s" % tmp_path in proc.stderr
