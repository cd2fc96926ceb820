"""The benchmark script runs on a tiny scenario (one test, one step) and
prints its comparison; speed itself is measured by running the script."""
import re
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def test_the_benchmark_runs_a_tiny_scenario(tessaly_home, no_leftover_browsers):
    proc = subprocess.run(
        ["/usr/bin/python3.11", str(ROOT / "bench" / "selenium_overhead.py"),
         "--install", str(tessaly_home), "-T", "1", "-S", "1", "--threads", "1,2"],
        capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    out = proc.stdout
    assert out.startswith("scenario: T=1 tests, S=1 steps each; ")
    rows = re.findall(r"^([12]) +([\d.]+) +([\d.]+) +([\d.]+) +([\d.]+) +([\d.]+)$", out, re.M)
    assert [row[0] for row in rows] == ["1", "2"]
    for _, system, plain, ratio, first, first_plain in rows:
        assert float(system) > 0 and float(plain) > 0 and float(first) < float(system)
        assert abs(float(ratio) - float(system) / float(plain)) < 0.01
    assert re.search(r"^overhead -n 1: [+-][\d.]+% of plain selenium$", out, re.M)
    assert re.search(r"^speed-up -n 2 over -n 1: system [\d.]+x, selenium [\d.]+x$", out, re.M)


def test_without_an_install_the_benchmark_says_so(tmp_path):
    proc = subprocess.run(["/usr/bin/python3.11", str(ROOT / "bench" / "selenium_overhead.py"),
                           "--install", str(tmp_path)], capture_output=True, text=True,
                          timeout=60)
    assert proc.returncode == 2 and "no launcher in %s" % tmp_path in proc.stderr
