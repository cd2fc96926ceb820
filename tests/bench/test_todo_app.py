"""The single-page app benchmark: its suite for the system passes on the
demo site's todo app with the records it always had, and the benchmark runs
a short mode and prints its tables (speed itself is measured by running the
script)."""
import importlib.util
import re
import subprocess
from pathlib import Path

from support.private_install import Install

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "bench" / "todo_app.py"
COMPARISON = ROOT / "tests" / "engine" / "test_record_comparison.py"
PYTHON = "/usr/bin/python3.11"


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_the_todo_suite_passes_with_the_records_it_had(tessaly_home, tmp_path):
    # Every action type of the suite (DATA with Enter, CLICK, DOUBLE_CLICK,
    # URL to another route of the loaded page, ONE, COUNT, NOT, PAGE_URL,
    # PAGE_TITLE) records what it recorded before its reads were folded.
    bench, kept = load(SCRIPT, "todo_app"), load(COMPARISON, "record_comparison")
    install = Install(tessaly_home, tmp_path / "inst")
    install.add_extension("records.py", kept.RECORDS_REPORTER)
    suite, log = tmp_path / "suite", tmp_path / "records.jsonl"
    bench.write_suite(str(suite))
    server, base = bench.overhead.load_site().start()
    try:
        proc = install.run(suite, "--headless", "-P", "BASE_URL=" + base, "-P",
                           "REPORTS=console,records", "-n", "4", env={"RECORD_LOG": str(log)},
                           timeout=600)
    finally:
        server.shutdown()
        server.server_close()
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert "PASSED   %d" % len(bench.CASES) in proc.plain
    kept.compare(kept.records(log), "records_todo.json")
    assert not install.leftovers(), "processes left behind"


def test_the_benchmark_runs_a_short_suite(tessaly_home, no_leftover_browsers):
    proc = subprocess.run(
        [PYTHON, str(SCRIPT), "--install", str(tessaly_home), "--cases", "2", "--workers", "1,2"],
        capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    out = proc.stdout
    assert out.startswith("todo app: 2 cases, best of 1 rounds; ")
    number = r" +([\d.]+)"
    walls = re.findall(r"^([12])" + number * 5 + "$", out, re.M)
    assert [row[0] for row in walls] == ["1", "2"]
    for _, system, vacuum, pytest_, ratio, vacuum_ratio in walls:
        assert min(float(system), float(vacuum), float(pytest_)) > 0
        assert abs(float(ratio) - float(system) / float(pytest_)) < 0.01
        assert abs(float(vacuum_ratio) - float(vacuum) / float(pytest_)) < 0.01
    tables = out.split("per action type, ")[1:]
    assert [t.split(" ", 2)[:2] for t in tables] == [["1", "worker"], ["2", "workers"]]
    for table in tables:
        rows = {m[0]: m[1:] for m in re.findall(r"^  ([A-Z_]+)" + number * 5 + "$", table, re.M)}
        # The first two cases open the page, add items and check them.
        assert {"URL", "DATA", "COUNT", "ONE"} <= set(rows)
        for label in ("URL", "DATA", "COUNT", "ONE"):
            count, ours, commands, theirs, calls = map(float, rows[label])
            # Both sides ran the action and sent commands for it.
            assert count >= 1 and min(ours, theirs) > 0 and min(commands, calls) >= 1
        assert rows["DATA"][0] == "4"  # four items added in the two cases
