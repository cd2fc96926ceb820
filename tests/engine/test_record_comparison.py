"""The records of two whole runs stay what they were: the benchmark's scenario
and the example suite, reported through a reporter that writes every event's
record, compared field by field with the records kept in data/ (action
names, statuses, values, messages, debug pairs, page addresses and titles).
What changes from run to run (ports, times, temporary paths, session ids,
the browser's version) is replaced by placeholders first.

To write the kept records anew from the code at hand: RECORDS_WRITE=1."""
import importlib.util
import json
import os
import re
import subprocess
from pathlib import Path

import pytest

from support.private_install import Install

ROOT = Path(__file__).resolve().parents[2]
DATA = Path(__file__).resolve().parent / "data"
BENCH = ROOT / "bench" / "selenium_overhead.py"
RUN = ROOT / "examples" / "run.sh"

FIELDS = ("action_name", "status", "value", "message", "debug", "url", "page_name")

# Writes each event as a JSON line: the event, the test's title and the
# record's fields.
RECORDS_REPORTER = '''
import json, os
from report import BaseReport

EVENTS = ("start", "start_step", "stop_step", "sub_test", "message", "error", "warning",
          "action", "test_error", "fatal_error", "timeout_error", "scip_test", "stop_test")
FIELDS = %r


def _plain(value):
    if value is None or isinstance(value, (bool, int, float, str)):
        return value
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    return "<%%s>" %% type(value).__name__


def _writer(event):
    def note(self, report):
        # Copies of one test for several data sets share a title.
        test = report.test_title
        if test is not None and report.test_parameters:
            test += " " + json.dumps(_plain(report.test_parameters), sort_keys=True,
                                     ensure_ascii=False)
        line = {"event": event, "test": test}
        for name in FIELDS:
            line[name] = _plain(getattr(report, name))
        with open(os.environ["RECORD_LOG"], "a", encoding="utf-8") as log:
            log.write(json.dumps(line, ensure_ascii=False) + "\\n")
    return note


class Records(BaseReport):
    pass


for _event in EVENTS:
    setattr(Records, _event, _writer(_event))
''' % (FIELDS,)

PLACEHOLDERS = [
    (re.compile(r"127\.0\.0\.1:\d+"), "127.0.0.1:PORT"),
    (re.compile(r"localhost:\d+"), "localhost:PORT"),
    (re.compile(r"\b[0-9a-f]{32}\b"), "SESSION"),
    (re.compile(r"(/tmp|/var/tmp)/[^\s'\"),]+"), "TMP"),
    (re.compile(r"\d+[.,]\d+ ?(с|s|сек)\b"), "TIME"),
    (re.compile(r"\b\d{2}:\d{2}:\d{2}\b"), "CLOCK"),
    (re.compile(r"line \d+"), "line N"),
    (re.compile(r"Chrome - [\d.]+"), "Chrome - VERSION"),
]


def normal(value):
    if isinstance(value, str):
        for pattern, placeholder in PLACEHOLDERS:
            value = pattern.sub(placeholder, value)
        return value
    if isinstance(value, list):
        return [normal(v) for v in value]
    if isinstance(value, dict):
        return {k: normal(v) for k, v in value.items()}
    if isinstance(value, float):
        return "FLOAT"  # a load's duration
    return value


def records(log):
    """The normalised records by test title, each test's in the order made
    (tests of parallel workers interleave)."""
    by_test = {}
    for line in log.read_text(encoding="utf-8").splitlines():
        entry = normal(json.loads(line))
        if entry["event"] == "start" and entry["test"] is None:
            continue
        by_test.setdefault(entry["test"] or "", []).append(entry)
    return dict(sorted(by_test.items()))


def compare(got, name):
    kept = DATA / name
    if os.environ.get("RECORDS_WRITE"):
        DATA.mkdir(exist_ok=True)
        kept.write_text(json.dumps(got, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    want = json.loads(kept.read_text(encoding="utf-8"))
    assert list(got) == list(want)
    for test, entries in want.items():
        assert len(got[test]) == len(entries), test
        for n, (seen, kept_entry) in enumerate(zip(got[test], entries)):
            for field in ("event",) + FIELDS:
                assert seen[field] == kept_entry[field], (test, n, kept_entry["action_name"],
                                                          field)


@pytest.fixture
def install(tessaly_home, tmp_path):
    made = Install(tessaly_home, tmp_path / "inst")
    made.add_extension("records.py", RECORDS_REPORTER)
    yield made
    assert not made.leftovers(), "processes left behind"


def test_the_benchmark_scenario_keeps_its_records(install, tmp_path):
    spec = importlib.util.spec_from_file_location("selenium_overhead", BENCH)
    bench = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(bench)
    suite, log = tmp_path / "suite", tmp_path / "records.jsonl"
    bench.write_suite(str(suite), 2, 3)
    site = bench.Site()
    try:
        proc = install.run(suite, "-P", "BASE_URL=" + site.base, "-P", "REPORTS=console,records",
                           "-n", "2", env={"RECORD_LOG": str(log)})
    finally:
        site.stop()
    assert proc.returncode == 0, proc.stdout + proc.stderr
    compare(records(log), "records_bench.json")


@pytest.mark.parametrize("switches, status, name", [
    ((), 0, "records_examples.json"),
    (("-t", "broken"), 1, "records_examples_broken.json"),
])
def test_the_example_suite_keeps_its_records(install, tmp_path, switches, status, name):
    log = tmp_path / "records.jsonl"
    proc = subprocess.run(["bash", str(RUN), str(install.root), *(switches or ("-t", "@broken")),
                           "-P", "REPORTS=console,records"], capture_output=True, text=True,
                          env=install.environment({"RECORD_LOG": str(log)}), timeout=300)
    assert proc.returncode == status, proc.stdout + proc.stderr
    compare(records(log), name)
