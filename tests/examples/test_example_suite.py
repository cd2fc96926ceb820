"""The example suite of examples/ run as the README runs it: examples/run.sh
with an installed launcher, the demo site started and stopped by the script,
headless Chromium. Its default run passes; the test tagged "broken" fails with
its report."""
import re
import subprocess
from pathlib import Path

import pytest

from support.private_install import Install, plain

# The example runs start browsers.
pytestmark = pytest.mark.browser

ROOT = Path(__file__).resolve().parents[2]
RUN = ROOT / "examples" / "run.sh"

TESTS = ["Вход в кабинет (Chrome)", "Вход в кабинет (Chrome)", "Неверный пароль (Chrome)",
         "Меню главной страницы (Chrome)", "Скачивание отчёта (Chrome)",
         "Список после задержки (Chrome)", "Таблица заказов (Chrome)"]


@pytest.fixture
def install(tessaly_home, tmp_path):
    """A private install; no process of a run (browsers, drivers, the demo
    site) may outlive it."""
    made = Install(tessaly_home, tmp_path / "inst")
    yield made
    left = made.leftovers()
    assert not left, "processes left behind: %s" % left


def run_examples(install, *switches):
    proc = subprocess.run(["bash", str(RUN), str(install.root), *switches], capture_output=True,
                          text=True, env=install.environment({}), timeout=300)
    proc.plain = plain(proc.stdout)
    return proc


def summary(out):
    """(copies, {status: count}, [(name, status)]) of the printed summary."""
    lines = out[out.index("Итоги прогона"):].splitlines()
    counts, rows = {}, []
    for line in lines[1:]:
        m = re.match(r"  (.*?)\s+([A-Z_]+)\s+[\d.]+ с  попытка \d+$", line)
        if m:
            rows.append((m.group(1), m.group(2)))
        elif line.startswith("  "):
            name, number = line.split()
            counts[name] = int(number)
    return int(lines[0].rsplit(" ", 1)[1]), counts, rows


def test_the_default_run_passes_every_example(install):
    proc = run_examples(install)
    shown = proc.stdout + proc.stderr
    assert proc.returncode == 0, shown
    count, counts, rows = summary(proc.plain)
    assert (count, counts) == (7, {"PASSED": 7}), shown
    assert sorted(name for name, _ in rows) == sorted(TESTS)
    # The site the script started served the run; the test left out by its
    # tag never ran.
    base = re.search(r"^demo site: (http://127\.0\.0\.1:\d+)$", proc.plain, re.M).group(1)
    assert "Переход на новый URL %s/table" % base in proc.plain
    assert "Намеренный провал" not in proc.plain
    # Each data set gave a copy of its own.
    assert "user = 'anna'" in proc.plain and "user = 'boris'" in proc.plain
    # The trigger came into the install's extensions.
    assert (install.extensions / "demo_start.py").is_file()


def test_the_broken_tag_runs_the_failing_test_with_its_report(install):
    proc = run_examples(install, "-t", "broken")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain) == (1, {"FATAL": 1}, [("Намеренный провал (Chrome)", "FATAL")])
    assert "COUNT('css::#orders tbody tr') == 4" in proc.plain
    assert "в таблице не четыре заказа" in proc.plain
    assert "test_broken.py Строка: 8" in proc.plain


def test_a_site_that_cannot_start_ends_the_script(install, tmp_path):
    # A copy of the script beside a site that exits at once.
    copy = tmp_path / "ex"
    (copy / "site").mkdir(parents=True)
    (copy / "extensions").mkdir()
    (copy / "run.sh").write_text(RUN.read_text(encoding="utf-8"), encoding="utf-8")
    (copy / "site" / "server.py").write_text("raise SystemExit(3)\n", encoding="utf-8")
    (copy / "extensions" / "none.py").write_text("", encoding="utf-8")
    proc = subprocess.run(["bash", str(copy / "run.sh"), str(install.root)], capture_output=True,
                          text=True, env=install.environment({}), timeout=60)
    assert proc.returncode == 1
    assert proc.stderr.strip().endswith("examples: the demo site did not start")
