"""The frame pointer benchmark runs a short mode and prints its table: both
routes of every action passed, and their commands per action are those of
the walk (speed itself is measured by running the script)."""
import re
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "bench" / "frame_pointer.py"
PYTHON = "/usr/bin/python3.11"


def test_the_benchmark_runs_both_routes_in_a_short_mode(tessaly_home, no_leftover_browsers):
    proc = subprocess.run([PYTHON, str(SCRIPT), "--install", str(tessaly_home), "--repeat", "2"],
                          capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    out = proc.stdout
    assert out.startswith("frame pointer against FRAME steps: 2 actions per route, one run; ")
    number = r" +([\d.]+)"
    rows = {m[0].strip(): [float(x) for x in m[1:]]
            for m in re.findall(r"^([A-Z].*?deep)" + number * 6 + "$", out, re.M)}
    assert list(rows) == ["ONE two frames deep", "ONE one frame deep", "CLICK two frames deep"]
    for fp_ms, frame_ms, ratio, fp_commands, frame_commands, commands_ratio in rows.values():
        assert min(fp_ms, frame_ms) > 0 and abs(ratio - fp_ms / frame_ms) < 0.01
        assert abs(commands_ratio - fp_commands / frame_commands) < 0.01
        # The pointer walks its path once: no more commands than FRAME steps.
        assert 1 <= fp_commands <= frame_commands


def test_without_an_install_the_benchmark_says_so(tmp_path):
    proc = subprocess.run([PYTHON, str(SCRIPT), "--install", str(tmp_path)],
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 2 and "no launcher in %s" % tmp_path in proc.stderr
