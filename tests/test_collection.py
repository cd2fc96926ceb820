"""The suites collect the same tests, in the same order, whatever the hash
seed: every pytest-xdist worker collects them itself, with a seed of its own,
and the run stops when two workers disagree."""
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def collected(seed):
    # Not a worker of this run: the child collects as a run of its own.
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTEST_")}
    env["PYTHONHASHSEED"] = str(seed)
    proc = subprocess.run([sys.executable, "-m", "pytest", "-p", "no:cacheprovider",
                           "--collect-only", "-q", "tests"], cwd=ROOT, env=env,
                          capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return [line for line in proc.stdout.splitlines() if "::" in line]


def test_test_ids_do_not_follow_the_hash_seed():
    # Seeds 0 and 2 order {'a', 'b'} differently.
    first, second = collected(0), collected(2)
    assert len(first) > 1000
    assert first == second, sorted(set(first) ^ set(second))[:20]
