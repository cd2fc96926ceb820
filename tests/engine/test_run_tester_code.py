"""A tester's own code through the installed launcher: it runs as Python runs
it (its assert statements hold, its bytecode goes where the user's settings
put it) while the system's modules keep the level the launcher runs at; a
coroutine a step gives is run to its end; and what it leaves to the end of
the process (its threads, its atexit hooks) is done as Python does it."""
import os
import select
import signal
import time

import pytest

from support.private_install import plain
from support.run_output import suite, summary

# An extension of the tester's with a check of its own.
EXTENSION = """
def ext_check(driver):
    assert not driver.title, "extension asserted"
"""

LEVELS = """
import sys
import _shared.checks
import ext_checks
import helper


def check(driver):
    assert 1 == 2, "asserted"


def levels(driver):
    import requests
    # The system's modules, the entry script too, run at the launcher's level;
    # the tester's code sees its own.
    assert sys.flags.optimize == 2 and requests.__cached__.endswith('.opt-2.pyc')
    assert sys.modules['__main__'].__doc__ is None
    assert __debug__ and helper.__doc__ == 'Помощник.'
    print('уровни верны')


TEST['Шаг'](OPEN, check)
TEST['Помощник'](OPEN, helper.check)
TEST['Пакет'](OPEN, _shared.checks.check)
TEST['Расширение'](OPEN, ext_checks.ext_check)
TEST['Уровни'](OPEN, levels)
"""


def test_a_testers_asserts_hold_and_the_systems_modules_keep_their_level(install, tmp_path,
                                                                           site):
    install.add_extension("ext_checks.py", EXTENSION)
    folder = suite(tmp_path, site, test_levels=LEVELS)
    (folder / "helper.py").write_text(
        '"""Помощник."""\n\n\ndef check(driver):\n    assert not driver.title, "helper asserted"\n',
        encoding="utf-8")
    (folder / "_shared").mkdir()
    (folder / "_shared" / "checks.py").write_text(
        "def check(driver):\n    assert False, 'package asserted'\n", encoding="utf-8")
    proc = install.run(folder)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (5, {"PASSED": 1, "ERROR": 4})
    lines = [line.strip() for line in proc.plain.splitlines()]
    for text in ("asserted", "helper asserted", "package asserted", "extension asserted"):
        assert "✗ AssertionError: %s" % text in lines, text
    assert "уровни верны" in lines


def pyc_files(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*.pyc"))


@pytest.mark.parametrize("where", ["forbidden", "beside", "user's folder"])
def test_a_testers_bytecode_goes_where_python_puts_it(install, tmp_path, site, tessaly_home,
                                                      where):
    folder = suite(tmp_path, site, test_a="import helper\n\nTEST['Один'](OPEN, helper.step)\n")
    (folder / "helper.py").write_text(
        "def step(driver):\n    pass\n\n\ndef fails(driver):\n    assert False, 'cached asserted'\n",
        encoding="utf-8")
    users = tmp_path / "pyc"
    env = {"forbidden": {"PYTHONDONTWRITEBYTECODE": "1", "PYTHONPYCACHEPREFIX": None},
           "beside": {"PYTHONDONTWRITEBYTECODE": None, "PYTHONPYCACHEPREFIX": None},
           "user's folder": {"PYTHONDONTWRITEBYTECODE": None,
                             "PYTHONPYCACHEPREFIX": str(users)}}[where]
    proc = install.run(folder, env=env)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    # Nothing of a tester's inside the install's own cache, whatever was set.
    for own in (folder, install.extensions):
        assert not (tessaly_home / "python" / "bytecode" / str(own).lstrip("/")).exists()
    beside = ["__pycache__/helper.cpython-311.pyc", "__pycache__/test_a.cpython-311.pyc"]
    assert pyc_files(folder) == (beside if where == "beside" else [])
    mirrored = users / str(folder).lstrip("/")
    named = ["helper.cpython-311.pyc", "test_a.cpython-311.pyc"]
    assert pyc_files(mirrored) == (named if where == "user's folder" else [])
    if where == "forbidden":
        return
    # The next run reads the entry as it is, with the asserts it was made with.
    cached = folder / beside[0] if where == "beside" else mirrored / named[0]
    written = cached.stat().st_mtime_ns
    (folder / "test_b.py").write_text("from grammel import *\nimport helper\n\nTEST['Два'](helper.fails)\n",
                                      encoding="utf-8")
    proc = install.run(folder, env=env)
    assert proc.returncode == 1 and "✗ AssertionError: cached asserted" in proc.plain
    assert cached.stat().st_mtime_ns == written


def test_a_coroutine_a_step_gave_runs_to_its_end(install, tmp_path, site):
    folder = suite(tmp_path, site, steps="""
        async def fails(driver):
            raise ValueError('поздняя ошибка')

        async def prints(driver):
            print('дошли до конца', driver.title)

        async def forgets(driver):
            return fails(driver)

        async def forgets_twice(driver):
            return forgets(driver)

        def plain(driver):
            return forgets(driver)

        async def ends(driver):
            return prints(driver)

        TEST['Забыл'](OPEN, forgets)
        TEST['Забыл дважды'](OPEN, forgets_twice)
        TEST['Обычная'](OPEN, plain)
        TEST['Доходит'](OPEN, ends)
    """)
    proc = install.run(folder)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (4, {"PASSED": 1, "ERROR": 3})
    lines = [line.strip() for line in proc.plain.splitlines()]
    assert lines.count("✗ ValueError: поздняя ошибка") == 3
    assert "дошли до конца Главная" in lines
    assert "never awaited" not in proc.stderr and "Traceback" not in proc.stderr


# A test module that leaves work to the end of the process, as plain Python
# runs it: an atexit hook, and a thread (no daemon) a step starts, which
# writes its lines for a while, or until told to stop where it never ends.
LEFT_TO_THE_END = """
import atexit
import os
import threading
import time

FILES = os.environ["END_FILES"]


def hook():
    with open(FILES + ".hook", "w") as f:
        f.write("ran")


atexit.register(hook)


def write():
    for n in range(%(lines)s):
        with open(FILES + ".thread", "a") as f:
            f.write("%%d\\n" %% n)
        time.sleep(0.05)


def STARTS(driver):
    # A step's thread is a daemon as its worker is, unless it says otherwise.
    threading.Thread(target=write, name="Писатель", daemon=False).start()


TEST['Оставляет'](OPEN, STARTS)
"""


def waits_for_threads(err):
    return [line for line in err.splitlines() if line.startswith("tessaly: прогон ждёт")]


def test_a_testers_threads_and_atexit_hooks_run_as_python_runs_them(install, tmp_path, site):
    files = tmp_path / "end"
    folder = suite(tmp_path, site, left=LEFT_TO_THE_END % {"lines": 20})
    proc = install.run(folder, env={"END_FILES": str(files)})
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (1, {"PASSED": 1})
    assert (tmp_path / "end.thread").read_text().split() == [str(n) for n in range(20)]
    assert (tmp_path / "end.hook").read_text() == "ran"
    # The wait says what it waits for, and for how long at most.
    said = waits_for_threads(proc.stderr)
    assert len(said) == 1 and said[0].endswith("(не дольше 30 с): Писатель"), proc.stderr


def test_a_stop_signal_ends_the_wait_for_a_testers_thread_that_never_ends(install, tmp_path,
                                                                          site):
    files = tmp_path / "end"
    folder = suite(tmp_path, site, left=LEFT_TO_THE_END % {"lines": "10 ** 9"})
    proc = install.start(folder, env={"END_FILES": str(files)})
    err = b""
    deadline = time.monotonic() + 120
    while not waits_for_threads(err.decode()):
        assert proc.poll() is None and time.monotonic() < deadline, proc.communicate()
        if select.select([proc.stderr], [], [], 0.1)[0]:
            err += os.read(proc.stderr.fileno(), 4096)
    os.kill(proc.pid, signal.SIGTERM)
    out, rest = proc.communicate(timeout=60)
    # Ended by the signal, with its status; the hook never ran.
    assert proc.returncode == 143, out + err.decode() + rest
    assert summary(plain(out))[:2] == (1, {"PASSED": 1})
    assert not (tmp_path / "end.hook").exists()


# A thread (no daemon) that works while the main thread lives, as a
# heartbeat does: at Python's exit the main thread is over before the wait
# for the threads begins, so such a thread ends at once.
WATCHES_THE_MAIN_THREAD = """
import os
import threading
import time


def watch():
    while threading.main_thread().is_alive():
        time.sleep(0.05)
    with open(os.environ["END_FILES"] + ".watcher", "w") as f:
        f.write("ended")


def STARTS(driver):
    threading.Thread(target=watch, name="Сторож", daemon=False).start()


TEST['Сторожит'](OPEN, STARTS)
"""


def test_a_testers_thread_that_watches_the_main_thread_ends_as_at_pythons_exit(install,
                                                                              tmp_path, site):
    folder = suite(tmp_path, site, watches=WATCHES_THE_MAIN_THREAD)
    proc = install.run(folder, env={"END_FILES": str(tmp_path / "end")})
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert (tmp_path / "end.watcher").read_text() == "ended", proc.stderr
    assert "не дождавшись" not in proc.stderr, proc.stderr
