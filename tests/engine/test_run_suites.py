"""Whole runs through the installed launcher: test folders written here,
pages served on 127.0.0.1, headless Chromium. The console output, the
summary and the exit status are what a user sees."""
import re
import time

import pytest

from support.private_install import interrupt, plain
from support.run_output import suite, summary

PAGES = {
    "/": "<html><head><title>Главная</title></head><body><p id='p'>hello</p></body></html>",
}

RECORDER = '''
import os
from trigger import BaseTrigger


def _note(*parts):
    with open(os.environ["HOOK_LOG"], "a", encoding="utf-8") as log:
        log.write(" ".join(str(p) for p in parts) + "\\n")


class Recorder(BaseTrigger):
    def setup_test(self, browser, test_id, test_scope, test_args):
        _note("setup_test", test_args["title"])

    def teardown_test(self, browser, test_id, test_scope, test_args):
        _note("teardown_test", test_args["title"])

    def setup_step(self, browser, step_id, test_scope, step_args):
        _note("setup_step", step_args["step_name"])

    def teardown_step(self, browser, step_id, test_scope, step_args):
        _note("teardown_step", step_args["step_name"])

    def setup_script(self, browser, script_id, test_scope, script_args):
        _note("setup_script", script_id)

    def teardown_script(self, browser, script_id, test_scope, script_args):
        _note("teardown_script", script_id)
'''


@pytest.fixture(scope="module")
def site():
    from support.webserver import WebServer
    server = WebServer(dict(PAGES))
    yield server
    server.stop()


def test_statuses_of_passing_failing_fatal_skipped_and_broken_tests(install, tmp_path, site):
    folder = suite(tmp_path, site, checks="""
        TEST['Проходит'](OPEN, PRINT('готово'))
        TEST['Падает'](OPEN, ASSERT(False, 'не то'), PRINT('после проверки'), fatality=False)
        TEST['Фатально'](OPEN, FATAL(False, 'стоп'), PRINT('не видно'))
        TEST['Пропуск'](SKIP_TEST(message='пропущен'), PRINT('тоже не видно'))
        TEST['Ломается'](lambda driver: 1 / 0, PRINT('и это не видно'))
    """)
    proc = install.run(folder)
    assert proc.returncode == 1, proc.stderr
    count, counts, rows = summary(proc.plain)
    assert count == 5
    assert counts == {"PASSED": 1, "FAILED": 1, "FATAL": 1, "SKIPPED": 1, "ERROR": 1}
    assert sorted((name, status) for name, status, _ in rows) == sorted([
        ("Проходит (Chrome)", "PASSED"), ("Падает (Chrome)", "FAILED"),
        ("Фатально (Chrome)", "FATAL"), ("Пропуск (Chrome)", "SKIPPED"),
        ("Ломается (Chrome)", "ERROR")])
    out = proc.plain
    # A failed check goes on with the next action; a fatal one ends the test.
    assert "готово" in out and "после проверки" in out and "не то" in out and "стоп" in out
    assert "не видно" not in out
    assert proc.stderr == ""


def test_a_passing_suite_exits_0_and_the_default_folder_is_tests(install, tmp_path, site):
    suite(install.root / "tests", site, first="TEST['Один'](OPEN, PRINT('раз'))")
    # The default test folder is the working directory "tests" of the install.
    moved = install.root / "tests" / "suite"
    proc = install.run()
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (1, {"PASSED": 1})
    assert "раз" in proc.plain and moved.is_dir()
    # A single file is a suite of its own.
    other = suite(tmp_path, site, second="TEST['Два'](PRINT('два'))")
    proc = install.run(other / "second.py")
    assert proc.returncode == 0 and summary(proc.plain)[:2] == (1, {"PASSED": 1})


def test_steps_scripts_plans_and_trigger_hooks_in_order(install, tmp_path, site):
    install.add_extension("recorder.py", RECORDER)
    log = tmp_path / "hooks.log"
    folder = suite(tmp_path, site, walk="""
        SCRIPT['вход'](PRINT('в сценарии'))
        SCRIPT['выход'](PRINT('выход'), 'вход')

        TEST['Обход'](
            OPEN,
            STEP['Внешний'](PRINT('шаг'), STEP['Вложенный'](lambda driver: None)),
            'вход',
            LOOP(2, [PRINT('виток')]),
            IF(False, [PRINT('нет')], 'выход'),
            WHILE(False, [PRINT('один раз')]),
            SCRIPT('вход', 'выход'),
        )
    """)
    proc = install.run(folder, "-P", "TRIGGER=recorder", env={"HOOK_LOG": str(log)})
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert proc.plain.count("виток") == 2 and "один раз" in proc.plain and "нет" not in proc.plain
    assert log.read_text(encoding="utf-8").splitlines() == [
        "setup_test Обход",
        "setup_step Внешний", "setup_step Вложенный", "teardown_step Вложенный",
        "teardown_step Внешний",
        "setup_script вход", "teardown_script вход",
        "setup_script выход", "setup_script вход", "teardown_script вход",
        "teardown_script выход",
        # an anonymous script of two tokens runs both scripts
        "setup_script вход", "teardown_script вход",
        "setup_script выход", "setup_script вход", "teardown_script вход",
        "teardown_script выход",
        "teardown_test Обход",
    ]
    assert proc.plain.count("в сценарии") == 4


def test_retries_and_repetitions(install, tmp_path, site):
    marks = tmp_path / "marks"
    marks.mkdir()
    folder = suite(tmp_path, site, again="""
        import os

        def FLAKY(driver):
            path = os.path.join(%r, 'tries')
            tries = int(open(path).read()) if os.path.exists(path) else 0
            open(path, 'w').write(str(tries + 1))
            if tries < 1:  # (the interpreter runs with -OO: no assert statements)
                raise RuntimeError('первая попытка')

        TEST['Со второго раза'](OPEN, FLAKY, retries=2)
        TEST['Дважды'](PRINT('повтор'), repeated=2, retries=0)
    """ % str(marks))
    proc = install.run(folder, "-P", "RETRIES_MODE=ALL", "-P", "RETRIES_SLEEP=0")
    assert proc.returncode == 0, proc.stdout + proc.stderr
    count, counts, rows = summary(proc.plain)
    assert count == 2 and counts == {"PASSED": 2, "RETRO": 1}
    flaky = [(status, attempt) for name, status, attempt in rows if "Со второго раза" in name]
    assert flaky == [("ERROR", 0), ("RETRO", 1)]
    # The second repetition's row names it.
    assert [r for r in rows if "Дважды" in r[0]] == [
        ("Дважды (Chrome)", "PASSED", 0), ("Дважды (Chrome - 1)", "PASSED", 0)]


def test_parameter_sets_give_one_copy_each(install, tmp_path, site):
    folder = suite(tmp_path, site, params="""
        t = TEST['Вход'](OPEN, PRINT(ARG('user')))
        t(user='первый')
        t(user='второй')
    """)
    proc = install.run(folder)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    count, counts, rows = summary(proc.plain)
    assert count == 2 and counts == {"PASSED": 2} and len(rows) == 2
    assert "первый" in proc.plain and "второй" in proc.plain


def test_three_threads_keep_the_console_blocks_apart(install, tmp_path, site):
    tests = "\n".join(
        "TEST['Поток %d'](OPEN, PRINT('%d-а'), PAUSE(0.5), PRINT('%d-б'), PAUSE(0.5), "
        "PRINT('%d-в'))" % (n, n, n, n) for n in range(1, 4))
    folder = suite(tmp_path, site, threads=tests)
    proc = install.run(folder, "-n", "3")
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (3, {"PASSED": 3})
    lines = [line.strip() for line in proc.plain.splitlines()]
    heads = [i for i, line in enumerate(lines) if line.startswith("── Поток")]
    assert len(heads) == 3
    for start, end in zip(heads, heads[1:] + [lines.index("Итоги прогона: экземпляров тестов 3")]):
        n = lines[start].split()[2]
        block = [line for line in lines[start + 1:end] if re.match(r"\d-[абв]$", line)]
        assert block == ["%s-а" % n, "%s-б" % n, "%s-в" % n]


def test_a_bad_trigger_or_extension_is_one_line_and_status_2(install, tmp_path, site):
    folder = suite(tmp_path, site, one="TEST['Один'](PRINT('раз'))")
    proc = install.run(folder, "-P", "TRIGGER=nowhere")
    assert proc.returncode == 2 and proc.stdout == ""
    assert "nowhere" in proc.stderr and "Traceback" not in proc.stderr
    broken = suite(tmp_path / "b", site, bad="TEST['Один'](PRINT('раз')\n")
    proc = install.run(broken)
    assert proc.returncode == 2 and "SyntaxError" in proc.stderr
    assert "Traceback" not in proc.stderr and len(proc.stderr.strip().splitlines()) == 1
    install.add_extension("broken.py", "raise RuntimeError('не грузится')\n")
    proc = install.run(folder)
    assert proc.returncode == 2
    assert proc.stderr.strip().splitlines() == [
        "tessaly: Ошибка загрузки расширения %s: RuntimeError: не грузится"
        % (install.extensions / "broken.py")]


WAITING = """
import re
import time

def WAIT(driver):
    # Asks the page every tenth of a second; ends when the session is gone.
    for _ in range(600):
        driver.title
        time.sleep(0.1)

TEST['Долгий'](OPEN, PRINT('ждём'), WAIT)
TEST['Второй долгий'](OPEN, PRINT('ждём'), WAIT)
"""


def test_an_interrupt_stops_the_run_ten_times_in_a_row(install, tmp_path, site):
    folder = suite(tmp_path, site, waiting=WAITING)
    for _ in range(10):
        proc = install.start(folder, "-n", "2")
        seen = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = proc.stdout.readline()
            seen.append(line)
            if "ждём" in line or not line:
                break
        interrupt(proc)
        out, err = proc.communicate(timeout=60)
        out = plain("".join(seen) + out)
        assert proc.returncode == 130, out + err
        assert "Traceback" not in err, err
        count, counts, rows = summary(out)
        assert counts.get("STOPPED", 0) >= 1
