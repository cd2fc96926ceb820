"""Whole runs through the installed launcher: test folders written here,
pages served on 127.0.0.1, headless Chromium. The console output, the
summary and the exit status are what a user sees."""
import os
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


# A step that fails on its first run only, counted in a file of the run.
FIRST_FAILS = """
import os

def FIRST_FAILS(driver):
    path = os.path.join(%r, 'runs')
    runs = int(open(path).read()) if os.path.exists(path) else 0
    open(path, 'w').write(str(runs + 1))
    if runs < 1:
        raise RuntimeError('только в первый раз')
"""


def test_retries_and_repetitions(install, tmp_path, site):
    marks = tmp_path / "marks"
    marks.mkdir()
    folder = suite(tmp_path, site, again=FIRST_FAILS % str(marks) + """
TEST['Со второго раза'](OPEN, FIRST_FAILS, retries=2)
TEST['Дважды'](PRINT('повтор'), repeated=2, retries=0)
""")
    proc = install.run(folder, "-P", "RETRIES_MODE=ALL", "-P", "RETRIES_SLEEP=0")
    assert proc.returncode == 0, proc.stdout + proc.stderr
    count, counts, rows = summary(proc.plain)
    # Each repetition is a copy of its own: three, as the statuses count.
    assert count == 3 and counts == {"PASSED": 2, "RETRO": 1}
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


def interrupted_run(install, folder, *args):
    """A run interrupted once a test has printed "ждём": the process and its
    whole output, with the terminal sequences."""
    proc = install.start(folder, *args)
    seen = []
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        seen.append(line)
        if "ждём" in line or not line:
            break
    interrupt(proc)
    out, err = proc.communicate(timeout=60)
    return proc, "".join(seen) + out, err


# Ten runs, each a case of its own that the workers share.
@pytest.mark.parametrize("n", range(1, 11), ids=lambda n: "run %d" % n)
def test_an_interrupt_stops_each_of_ten_runs(install, tmp_path, site, n):
    folder = suite(tmp_path, site, waiting=WAITING)
    proc, out, err = interrupted_run(install, folder, "-n", "2")
    out = plain(out)
    assert proc.returncode == 130, out + err
    assert "Traceback" not in err, err
    count, counts, rows = summary(out)
    assert counts.get("STOPPED", 0) >= 1


@pytest.mark.parametrize("tests, args, rows, copies, counts", [
    # Every attempt fails: the last attempt's status is counted, no RETRO.
    ("TEST['Всегда'](OPEN, FATAL(False, 'стоп'), retries=2)", ["-P", "RETRIES_MODE=ALL"],
     [("FATAL", 0), ("FATAL", 1), ("FATAL", 2)], 1, {"FATAL": 1}),
    # Every repetition fails: each is counted by its own status, and is a
    # copy of its own.
    ("TEST['Всегда'](OPEN, FATAL(False, 'стоп'), repeated=2)", [],
     [("FATAL", 0), ("FATAL", 0)], 2, {"FATAL": 2}),
    ("TEST['Всегда'](OPEN, FATAL(False, 'стоп'))", ["-re", "2"],
     [("FATAL", 0), ("FATAL", 0)], 2, {"FATAL": 2}),
    # A failed repetition does not spoil the next one.
    ("TEST['Всегда'](OPEN, FIRST_FAILS, repeated=2)", [],
     [("ERROR", 0), ("PASSED", 0)], 2, {"ERROR": 1, "PASSED": 1}),
], ids=["retries", "repetitions", "repetitions-switch", "failed-repetition"])
def test_a_test_that_never_passed_keeps_its_last_status(install, tmp_path, site, tests, args,
                                                        rows, copies, counts):
    marks = tmp_path / "marks"
    marks.mkdir()
    folder = suite(tmp_path, site, never=FIRST_FAILS % str(marks) + tests)
    proc = install.run(folder, "-P", "RETRIES_SLEEP=0", *args)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    count, counted, table = summary(proc.plain)
    assert count == copies and counted == counts
    assert [(status, attempt) for _, status, attempt in table] == rows


BROKEN_TRIGGER = '''
from trigger import BaseTrigger


class Broken(BaseTrigger):
    def __init__(self):
        raise RuntimeError('триггер не строится')
'''


def test_a_trigger_that_cannot_be_made_is_an_error_of_its_test(install, tmp_path, site):
    install.add_extension("broken_trigger.py", BROKEN_TRIGGER)
    folder = suite(tmp_path, site, own="""
        t = TEST['Свой триггер'](OPEN, PRINT(ARG('user')), trigger='broken')
        t(user='первый')
        t(user='второй')
        TEST['Обычный'](OPEN, PRINT('обычный'))
    """)
    proc = install.run(folder, "-d")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    count, counts, rows = summary(proc.plain)
    # Both copies of the single-thread worker are there, each an error.
    assert count == 3 and counts == {"ERROR": 2, "PASSED": 1}
    assert sorted(status for _, status, _ in rows) == ["ERROR", "ERROR", "PASSED"]
    assert proc.plain.count("триггер не строится") >= 2 and "обычный" in proc.plain
    assert "Traceback" not in proc.stderr


def test_a_step_that_raises_any_base_exception_is_an_error(install, tmp_path, site):
    folder = suite(tmp_path, site, base="""
        class Own(BaseException):
            pass

        def raising(exc):
            def RAISE(driver):
                raise exc
            return RAISE

        TEST['Выход'](OPEN, raising(SystemExit(1)), PRINT('после выхода'))
        TEST['Прерывание'](OPEN, raising(KeyboardInterrupt()))
        TEST['Генератор'](OPEN, raising(GeneratorExit()))
        TEST['Своё'](OPEN, raising(Own('своё')))
        TEST['Хороший'](OPEN, PRINT('хороший'))
    """)
    proc = install.run(folder)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    count, counts, rows = summary(proc.plain)
    assert count == 5 and counts == {"ERROR": 4, "PASSED": 1}
    assert sorted(status for _, status, _ in rows) == ["ERROR"] * 4 + ["PASSED"]
    for text in ("SystemExit: 1", "KeyboardInterrupt", "GeneratorExit", "Own: своё", "хороший"):
        assert text in proc.plain, text
    assert "после выхода" not in proc.plain and "Traceback" not in proc.stderr


def test_sys_exit_in_a_test_file_is_its_load_error(install, tmp_path, site):
    folder = suite(tmp_path, site, a_fails="TEST['Падает'](OPEN, ASSERT(False, 'нет'))",
                   b_exits="import sys\nTEST['Один'](OPEN)\nsys.exit()\n")
    proc = install.run(folder)
    assert proc.returncode == 2 and proc.stdout == ""
    assert proc.stderr.splitlines() == [
        "tessaly: Ошибка загрузки теста %s: SystemExit" % (folder / "b_exits.py")]


@pytest.mark.parametrize("args", [["-t", "nosuchtag"], ["-id", "nosuchid"], []])
def test_a_run_that_selects_nothing_says_so_and_exits_5(install, tmp_path, site, args):
    if args:
        folder = suite(tmp_path, site, one="TEST['Один'](OPEN, tags=['есть'])")
    else:
        folder = tmp_path / "empty"
        folder.mkdir()
    proc = install.run(folder, *args)
    assert proc.returncode == 5, proc.stdout + proc.stderr
    assert proc.plain.strip() == "Не выбрано ни одного теста" and proc.stderr == ""


def test_a_closed_output_pipe_ends_the_run_quietly(install, tmp_path, site):
    tests = "\n".join("TEST['Болтливый %d'](OPEN, LOOP(200, [PRINT('строка %d')]))" % (n, n)
                      for n in range(3))
    folder = suite(tmp_path, site, talk=tests)
    proc = install.start(folder)
    proc.stdout.read(300)
    proc.stdout.close()
    err = proc.stderr.read()
    proc.wait(timeout=120)
    assert proc.returncode == 141, err
    assert "Traceback" not in err and "BrokenPipeError" not in err
    # Nobody pressed Ctrl+C: the stop says what began it.
    assert "Ctrl+C" not in err and "вывод прогона закрыт" in err, err


BROKEN_CLEANING = '''
from trigger import BaseTrigger


def refuse():
    raise RuntimeError('сеанс не чистится')


class NoVacuum(BaseTrigger):
    def setup_test(self, browser, test_id, test_scope, test_args):
        browser.vacuum = refuse
'''


def test_an_error_while_cleaning_a_pooled_session_is_reported(install, tmp_path, site):
    install.add_extension("novacuum.py", BROKEN_CLEANING)
    folder = suite(tmp_path, site, pooled="TEST['Пул'](OPEN, PRINT('в пуле'))")
    proc = install.run(folder, "-vc", "-d", "-P", "TRIGGER=novacuum")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[1] == {"ERROR": 1}
    assert "сеанс не чистится" in proc.plain
    assert "Traceback (most recent call last):" in proc.plain


def last_attributes(text):
    """The last terminal attribute sequence that `text` writes, "" when none."""
    found = re.findall("\x1b\\[[0-9;]*m", text)
    return found[-1] if found else ""


def test_the_console_resets_the_terminal_attributes(install, tmp_path, site):
    """The summary after a run, and whatever follows an interrupted one, are
    shown in the terminal's own colours."""
    folder = suite(tmp_path, site, checks="""
        TEST['Проходит'](OPEN, PRINT('готово'))
        TEST['Падает'](OPEN, ASSERT(False, 'не то'), fatality=False)
    """)
    proc = install.run(folder)
    before_summary = proc.stdout[:proc.stdout.index("Итоги прогона")]
    assert "готово" in before_summary
    assert last_attributes(before_summary) == "\x1b[0m"
    proc, out, err = interrupted_run(install, suite(tmp_path / "w", site, waiting=WAITING))
    assert proc.returncode == 130, out + err
    assert "ждём" in out
    assert last_attributes(out) == "\x1b[0m"


def test_a_test_starts_without_the_getter_values_of_the_one_before(install, tmp_path, site):
    # One worker runs both tests, the lighter (reading) one first.
    folder = suite(tmp_path, site, getters="""
        from dsl import PAGE_TITLE


        def show(label):
            return lambda driver: print('%s=%r' % (label, PAGE_TITLE.get_data()))


        TEST['Читает'](OPEN, ASSERT(PAGE_TITLE != 'нет такой'), show('read'))
        TEST['Следующий'](*[show('next')] * 8)
    """)
    proc = install.run(folder)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    seen = re.findall(r"(read|next)=('.*?')", proc.plain)
    assert seen == [("read", "'Главная'")] + [("next", "''")] * 8


def _entries(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


@pytest.mark.parametrize("ended", ["finished", "interrupted"])
def test_a_run_touches_only_what_runs_made(install, tmp_path, site, ended):
    import shutil
    import tempfile
    folder = suite(tmp_path, site, waiting=WAITING if ended == "interrupted" else
                   "TEST['Один'](OPEN, PRINT('ждём'))")
    (folder / "notes.txt").write_text("мои заметки", encoding="utf-8")
    (folder / "data" / "deep").mkdir(parents=True)
    (folder / "data" / "deep" / "keep.txt").write_text("x")
    before = _entries(folder)
    # Short: the browser's socket paths live in it.
    temp = tempfile.mkdtemp(prefix="r")
    try:
        proc = install.start(folder, "-P", "DOWNLOAD_DIR=%s" % folder,
                             "-P", "CACHE_DIR=%s" % folder,
                             # The tester's bytecode goes where Python puts it (beside the
                             # files unless banned): banned here, whatever the caller set.
                             env={"TMPDIR": temp, "PYTHONDONTWRITEBYTECODE": "1"})
        if ended == "interrupted":
            while True:
                line = proc.stdout.readline()
                if "ждём" in line or not line:
                    break
            interrupt(proc)
        out, err = proc.communicate(timeout=120)
        assert proc.returncode == (0 if ended == "finished" else 130), out + err
        assert _entries(folder) == before
        assert (folder / "notes.txt").read_text(encoding="utf-8") == "мои заметки"
        assert not install.leftovers()
        assert os.listdir(temp) == []
    finally:
        shutil.rmtree(temp, ignore_errors=True)


HOLDING = """
import os
import time
from parameter import CONFIG

REPORT = []

def WRITE(driver):
    # The one session folder there is this run's.
    root = CONFIG.DOWNLOAD_DIR
    folder, = [name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))]
    REPORT.append(os.path.join(root, folder, 'report.csv'))
    with open(REPORT[0], 'w') as f:
        f.write('1')

def HOLD(driver):
    # Holds the session until the other run has ended.
    deadline = time.monotonic() + 120
    while not os.path.exists(os.environ['GO_FILE']) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert os.path.exists(REPORT[0])

TEST['Держит'](OPEN, WRITE, PRINT('ждём'), HOLD)
"""


def test_two_runs_on_one_install_at_once(install, tmp_path, site):
    first = suite(tmp_path / "a", site, holding=HOLDING)
    second = suite(tmp_path / "b", site, short="TEST['Короткий'](OPEN, PRINT('раз'))")
    go = tmp_path / "go"
    proc = install.start(first, env={"GO_FILE": str(go)})
    seen = []
    while True:
        seen.append(proc.stdout.readline())
        if "ждём" in seen[-1] or not seen[-1]:
            break
    other = install.run(second)
    go.write_text("")
    out, err = proc.communicate(timeout=120)
    out = "".join(seen) + out
    assert other.returncode == 0, other.stdout + other.stderr
    assert proc.returncode == 0, out + err
    assert summary(plain(out))[1] == {"PASSED": 1}


# The page's script asks the page's server for SPINS (so the test knows it
# runs), then never returns.
HUNG = """
SPINS = %r

def SPIN(driver):
    driver.execute_script(
        "var r = new XMLHttpRequest(); r.open('GET', arguments[0], false); r.send();"
        "while (true) {}", SPINS)

TEST['Зависает'](OPEN, PRINT('ждём'), SPIN)
"""


def test_a_command_past_its_limit_fails_its_test_and_the_run_goes_on(install, tmp_path, site):
    folder = suite(tmp_path, site,
                   hung=HUNG % "/spins" + "TEST['Следующий'](OPEN, PRINT('дошли'))\n")
    proc = install.run(folder, "-n", "1", "-d", "-P", "COMMAND_TIMEOUT=3", timeout=240)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    count, counts, rows = summary(proc.plain)
    assert counts == {"ERROR": 1, "PASSED": 1}
    assert "Команда WebDriver" in proc.plain and "не выполнена за 3.0 с" in proc.plain
    assert "дошли" in proc.plain


def test_an_interrupt_ends_a_run_on_a_hung_page(install, tmp_path, site):
    spins = "/spins/" + tmp_path.name
    folder = suite(tmp_path, site, hung=HUNG % spins)
    proc = install.start(folder)
    deadline = time.monotonic() + 90
    while spins not in [path for _, path, _ in site.requests]:
        assert proc.poll() is None and time.monotonic() < deadline, proc.communicate()
        time.sleep(0.05)
    interrupt(proc)
    out, err = proc.communicate(timeout=120)
    assert proc.returncode == 130, out + err
    assert "STOPPED" in plain(out)


DEAD = """
import os
import signal

def KILL_DRIVER(driver):
    os.kill(driver.service.process.pid, signal.SIGKILL)
    driver.title

TEST['Без драйвера'](OPEN, KILL_DRIVER)
TEST['Следующий'](OPEN, PRINT('дошли'))
"""


def test_a_dead_driver_ends_its_test_and_its_browser(install, tmp_path, site):
    folder = suite(tmp_path, site, dead=DEAD)
    proc = install.run(folder, "-n", "1")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[1] == {"ERROR": 1, "PASSED": 1}
    # The install fixture finds no process of the run left, crashpad included.


def test_a_step_error_shows_its_reason_and_an_async_step_runs(install, tmp_path, site):
    folder = suite(tmp_path, site, steps="""
        import asyncio

        def check(driver):
            raise ValueError('the real reason')

        async def later(driver):
            await asyncio.sleep(0.01)
            print('дождались', driver.title)

        async def later_fails(driver):
            await asyncio.sleep(0.01)
            raise RuntimeError('после ожидания')

        TEST['Причина'](OPEN, check)
        TEST['Ожидание'](OPEN, later, PRINT('после'))
        TEST['Ожидание с ошибкой'](OPEN, later_fails)
    """)
    proc = install.run(folder)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (3, {"PASSED": 1, "ERROR": 2})
    lines = [line.strip() for line in proc.plain.splitlines()]
    # Without debug output too, the error's class and text are shown.
    assert "✗ ValueError: the real reason" in lines
    assert "✗ RuntimeError: после ожидания" in lines
    # The coroutine ran to its end, in the session.
    assert "дождались Главная" in lines and "после" in lines
    assert "never awaited" not in proc.stderr and "Traceback" not in proc.stderr


PASSING_PRINT = "TEST['Проходит'](OPEN, PRINT('готово, ёлки'))"

# How the output cannot be written: the shell's redirection and the
# environment of the run.
UNWRITABLE = {
    "full device": ('exec "$0" "$@" > /dev/full', {}),
    "closed output": ('exec "$0" "$@" >&-', {}),
    "ascii encoding": ('exec "$0" "$@"', {"PYTHONIOENCODING": "ascii"}),
    "C locale": ('exec "$0" "$@"', {"PYTHONUTF8": "0", "LC_ALL": "C", "LANG": "C"}),
}


@pytest.mark.parametrize("how", list(UNWRITABLE))
def test_output_that_cannot_be_written_keeps_the_run_s_status(install, tmp_path, site, how):
    import subprocess
    shell, env = UNWRITABLE[how]
    folder = suite(tmp_path, site, passing=PASSING_PRINT)
    proc = subprocess.run(["sh", "-c", shell, *install.command(folder)], capture_output=True,
                          env=install.environment(env), timeout=180)
    err = proc.stderr.decode("ascii", "backslashreplace")
    assert proc.returncode == 0, err
    # One line says what was lost, where it can be written.
    assert len(err.splitlines()) == 1 and err.startswith("tessaly: "), err
    if "encoding" in how or "locale" in how:
        # The line is read in Latin letters, not in escapes.
        assert "\\u" not in err and "zameneny" in err, err
        # What cannot be written is replaced; the rest is there.
        out = plain(proc.stdout.decode("ascii"))
        assert "PASSED   1" in out and "?????? ?????" in out


def unwritable_errors(how):
    """A standard error that cannot be written: a full device, or a pipe
    whose reader has gone."""
    if how == "full device":
        return open("/dev/full", "w")
    read, write = os.pipe()
    os.close(read)
    return os.fdopen(write, "w")


@pytest.mark.parametrize("args, status", [
    (["missing"], 2), (["-P", "NO_SUCH_ITEM=1"], 2), (["--no-such-switch"], 2),
], ids=["missing test folder", "unknown item", "unknown switch"])
@pytest.mark.parametrize("how", ["full device", "closed pipe"])
def test_errors_that_cannot_be_written_keep_the_run_s_status(install, tmp_path, args, status,
                                                             how):
    import subprocess
    args = [str(tmp_path / arg) if arg == "missing" else arg for arg in args]
    with unwritable_errors(how) as err:
        proc = subprocess.run(install.command(*args), stdout=subprocess.PIPE, stderr=err,
                              env=install.environment({}), timeout=180)
    assert proc.returncode == status, proc.stdout


@pytest.mark.parametrize("where", ["default download folder", "DOWNLOAD_DIR", "CACHE_DIR"])
def test_a_name_that_is_no_text_in_a_working_folder_is_left_alone(install, tmp_path, site,
                                                                  where):
    folder = suite(tmp_path, site, passing=PASSING_PRINT)
    if where.startswith("default"):
        root, args = install.root / "browsers" / "download", []
    else:
        root = tmp_path / where.lower()
        args = ["-P", "%s=%s" % (where, root)]
    root.mkdir(parents=True, exist_ok=True)
    odd = os.path.join(os.fsencode(root), b"\xff\xfe.txt")
    with open(odd, "wb") as f:
        f.write(b"kept")
    proc = install.run(folder, *args)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert proc.stderr == "" and summary(proc.plain)[:2] == (1, {"PASSED": 1})
    assert os.listdir(os.fsencode(root)) == [b"\xff\xfe.txt"]
    with open(odd, "rb") as f:
        assert f.read() == b"kept"


COPIES = """
import os
import time

def FIRST_PASSES(driver):
    # The first copy (or repetition) passes; each later one waits until the
    # run is stopped.
    path = os.path.join(%r, 'runs')
    runs = int(open(path).read()) if os.path.exists(path) else 0
    open(path, 'w').write(str(runs + 1))
    if runs:
        print('ждём', flush=True)
        for _ in range(600):
            driver.title
            time.sleep(0.1)

t = TEST['Копии'](OPEN, FIRST_PASSES, single_thread=True)
t(n=1)
t(n=2)
t(n=3)

# Heavier: with one worker it comes second, and the interrupt keeps it from
# starting.
later = TEST['Потом'](OPEN, PAUSE(5))
later(n=1)
later(n=2)
"""


@pytest.mark.parametrize("switches, copies", [([], 5), (["-re", "2"], 10)],
                         ids=["copies", "repetitions"])
def test_an_interrupted_run_counts_every_copy_of_its_list(install, tmp_path, site, switches,
                                                          copies):
    marks = tmp_path / "marks"
    marks.mkdir()
    folder = suite(tmp_path, site, copies=COPIES % str(marks))
    proc, out, err = interrupted_run(install, folder, "-n", "1", *switches)
    assert proc.returncode == 130, out + err
    count, counts, rows = summary(plain(out))
    # The copies that never ran count as well, each stopped with its row: the
    # count is the run list's.
    assert (count, counts) == (copies, {"PASSED": 1, "STOPPED": copies - 1})
    assert sorted(status for _, status, _ in rows) == ["PASSED"] + ["STOPPED"] * (copies - 1)
