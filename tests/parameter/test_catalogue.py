"""The built-in catalogue, the value sets and what importing the module does
on disk."""
import json
import os
import shutil
import subprocess

import pytest

import parameter
from parameter import CONFIG

NAMES = [
    "VERSION", "BUILD_DATE", "WIDTH_CONSOLE", "ONLY_INFO", "TEST_CONFIG_PATH", "TEST_CONFIG_NAME",
    "TEST_CONFIG_DIR", "EXT_DIR_PATH", "BROWSERS_DIR", "DOWNLOAD_DIR", "CACHE_DIR", "REPORT_DIR",
    "USER_PROFILE", "REMOTE_EXECUTOR", "REMOTE_TIMEOUT", "LOG_LEVEL", "BASE_URL", "TAGS",
    "TEST_ID", "THREADS", "DELAY_THREADS", "SINGLE_THREADS", "PAGE_SIZE", "VACUUM", "HEADLESS",
    "INCOGNITO", "TEST_FATALITY", "TEST_REPEATED", "RETRIES_MODE", "RETRIES", "RETRIES_SLEEP",
    "PAGE_LOAD_STRATEGY", "PAGE_LOAD_TIMEOUT", "SCRIPT_TIMEOUT", "COMMAND_TIMEOUT", "WAIT_TIMEOUT",
    "WAIT_FREQUENCY",
    "DEBUG", "SILENTLY", "AUTH_METHOD", "AUTH_URL", "AUTH_USER", "AUTH_PASSWD", "PROXY"]

DIRS = {"EXT_DIR_PATH": "extensions", "TEST_CONFIG_DIR": "tests", "BROWSERS_DIR": "browsers",
        "CACHE_DIR": "browsers/cache", "DOWNLOAD_DIR": "browsers/download",
        "REPORT_DIR": "reports"}


def test_fresh_import_gives_the_catalogue_in_table_order(run_python):
    proc = run_python("import json, parameter\n"
                      "print(json.dumps([list(parameter.CONFIG), parameter.CONFIG.VERSION,"
                      " parameter.CONFIG.BUILD_DATE, parameter.CONFIG.WIDTH_CONSOLE,"
                      " sorted(parameter._CONFIG_DATA)]))\n"
                      "from parameter import *\n"
                      "print(sorted(k for k in dir() if k not in ('json', 'parameter') and k[:2] != '__'))")
    assert proc.returncode == 0, proc.stderr
    lines = proc.stdout.splitlines()
    names, version, date, width, set_at_import = json.loads(lines[0])
    assert names == NAMES
    assert (version, date, width) == ("1.0b2", "20.04.2025", 80)
    assert set_at_import == sorted(list(DIRS) + ["VERSION", "BUILD_DATE", "WIDTH_CONSOLE"])
    assert lines[1] == str(sorted(parameter.__all__))
    assert parameter.__all__ == ("TEST_STATUS", "COMMAND_STATUS", "SEVERITY", "LOAD_STRATEGY",
                                 "LOG_LEVEL", "LOG_TYPES", "RETRIES_MODE", "AUTH_METHOD", "CONFIG",
                                 "ItemConfig")


@pytest.mark.parametrize("name, default", [
    ("THREADS", 1), ("WAIT_TIMEOUT", 5.0), ("WAIT_FREQUENCY", 0.1), ("REMOTE_TIMEOUT", 30.0),
    ("SCRIPT_TIMEOUT", 30.0), ("PAGE_LOAD_TIMEOUT", 10.0), ("COMMAND_TIMEOUT", 120.0),
    ("DELAY_THREADS", 0.2),
    ("RETRIES", 3), ("RETRIES_SLEEP", 1.0), ("TEST_REPEATED", 1), ("PAGE_SIZE", (1920, 1080)),
    ("TAGS", frozenset()), ("TEST_ID", frozenset()), ("LOG_LEVEL", "OFF"),
    ("RETRIES_MODE", "OFF"), ("AUTH_METHOD", "OFF"), ("PAGE_LOAD_STRATEGY", "NORMAL"),
    ("REMOTE_EXECUTOR", ""), ("BASE_URL", ""), ("AUTH_PASSWD", ""), ("SINGLE_THREADS", True),
    ("INCOGNITO", True), ("TEST_FATALITY", True), ("DEBUG", False), ("ONLY_INFO", False),
])
def test_defaults(name, default):
    item = parameter._CONFIG_ITEM_DATA[name]
    assert item.default == default and type(item.default) is type(default)
    assert item.validator(item.default)


def test_flags_switches_and_codecs_of_the_catalogue():
    items = parameter._CONFIG_ITEM_DATA
    assert [n for n in NAMES if items[n].read_only] == NAMES[:9]
    assert [n for n in NAMES if not items[n].public] == ["WIDTH_CONSOLE", "ONLY_INFO"]
    switches = {n: (items[n].key, items[n].full_key) for n in NAMES if items[n].key}
    assert switches == {
        "REMOTE_EXECUTOR": ("e", "remote-exe"), "TAGS": ("t", "tags"),
        "TEST_ID": ("id", "test_id"), "THREADS": ("n", "threads"), "PAGE_SIZE": ("z", "size"),
        "VACUUM": ("vc", "vacuum"), "HEADLESS": ("hl", "headless"),
        "TEST_REPEATED": ("re", "repeated"), "RETRIES": ("rt", "retries"),
        "PAGE_LOAD_STRATEGY": ("l", "load-strategy"), "DEBUG": ("d", "debug"),
        "SILENTLY": ("s", "silently")}
    flags = [n for n in NAMES if items[n].data_type is bool and items[n]._desirialize]
    assert flags == ["SINGLE_THREADS", "VACUUM", "HEADLESS", "INCOGNITO", "TEST_FATALITY",
                     "DEBUG", "SILENTLY"]
    assert all(items[n].serialize is str for n in flags)
    numbers = [n for n in NAMES if items[n].data_type in (int, float)]
    assert all(items[n].serialize is repr and items[n].desirialize is items[n].data_type
               for n in numbers)
    assert items["TAGS"].serialize is parameter.serial_list
    assert items["TAGS"].desirialize is parameter.deserial_set


def test_value_sets():
    from parameter import (AUTH_METHOD, COMMAND_STATUS, LOAD_STRATEGY, LOG_LEVEL, LOG_TYPES,
                           RETRIES_MODE, SEVERITY, TEST_STATUS)
    sizes = {TEST_STATUS: 13, COMMAND_STATUS: 9, RETRIES_MODE: 5, SEVERITY: 5, LOAD_STRATEGY: 3,
             LOG_LEVEL: 6, LOG_TYPES: 6, AUTH_METHOD: 3}
    assert {str(s): len(s) for s in sizes} == {
        "Статусы тестов": 13, "Статусы команд": 9, "Режимы перезапуска": 5, "Важность": 5,
        "Способ определения загрузки страницы": 3, "Уровни логирования": 6, "Типы логов": 6,
        "Способы авторизации": 3}
    assert TEST_STATUS.PASSED == "PASSED" == COMMAND_STATUS.PASSED
    assert (TEST_STATUS.index("UNKNOWN"), TEST_STATUS.index("PASSED"),
            TEST_STATUS.index("STOPPED"), COMMAND_STATUS.index("SKIPPED")) == (0, 2, 12, 1)
    assert "SKIP_TEST" in COMMAND_STATUS and "SKIP_TEST" not in TEST_STATUS
    assert [k for k, v in LOG_LEVEL if k == v] == ["OFF", "SEVERE", "WARNING", "INFO", "DEBUG",
                                                    "ALL"]
    assert [s for s in sizes if "OFF" in s] == [RETRIES_MODE, LOG_LEVEL, AUTH_METHOD]
    assert not any(x in s for s in sizes for x in ("off", "Off", " OFF", "OFF "))


def test_working_directories_lie_beside_the_modules(tessaly_home):
    home = os.path.realpath(tessaly_home)
    assert parameter.basedir == os.path.dirname(os.path.dirname(parameter.__file__))
    for item, path in DIRS.items():
        assert os.path.realpath(CONFIG[item]) == os.path.join(home, path)
        assert os.path.isdir(CONFIG[item])


@pytest.fixture
def relocated(tmp_path, venv_python):
    """Imports a copy of the module from a folder of the test's choice."""
    so = parameter.__file__

    def place(lib):
        lib.mkdir(parents=True, exist_ok=True)
        shutil.copy2(so, lib / os.path.basename(so))
        return lib

    def run(lib, code="import parameter as p\nprint(p.basedir)\n"
                      "print({k: p.CONFIG[k] for k in p._CONFIG_DATA if k.endswith(('DIR', 'PATH'))})",
            **kw):
        paths = [str(lib)] + [p for p in [os.environ.get("PYTHONPATH")] if p]
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(paths))
        return subprocess.Popen([str(venv_python), "-c", code], env=env, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    return place, run


def result(proc):
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == 0, err
    base, dirs = out.splitlines()
    return base, eval(dirs)


def test_basedir_through_a_symlink_is_not_resolved(tmp_path, relocated):
    place, run = relocated
    real = place(tmp_path / "data" / "build" / "lib")
    (tmp_path / "opt" / "runner").mkdir(parents=True)
    os.symlink(real, tmp_path / "opt" / "runner" / "lib")
    base, dirs = result(run(tmp_path / "opt" / "runner" / "lib"))
    assert base == str(tmp_path / "opt" / "runner")
    assert dirs == {k: os.path.join(base, v) for k, v in DIRS.items()}
    assert all(os.path.isdir(p) for p in dirs.values())
    assert not (tmp_path / "data" / "build" / "extensions").exists()


def test_existing_directories_are_left_as_they_are(tmp_path, relocated):
    place, run = relocated
    lib = place(tmp_path / "r" / "lib")
    (tmp_path / "r" / "browsers" / "cache").mkdir(parents=True)
    (tmp_path / "r" / "browsers" / "cache" / "keep").write_text("x")
    result(run(lib))
    assert (tmp_path / "r" / "browsers" / "cache" / "keep").read_text() == "x"


def test_many_processes_create_the_directories_at_once(tmp_path, relocated):
    place, run = relocated
    lib = place(tmp_path / "race" / "lib")
    procs = [run(lib) for _ in range(12)]
    bases = {result(p)[0] for p in procs}
    assert bases == {str(tmp_path / "race")}
    assert all((tmp_path / "race" / d).is_dir() for d in DIRS.values())


def test_a_file_in_the_way_fails_the_import_which_can_run_again(tmp_path, relocated):
    place, run = relocated
    lib = place(tmp_path / "f" / "lib")
    (tmp_path / "f" / "browsers").write_text("")
    code = ("import os, sys\n"
            "try:\n    import parameter\nexcept FileExistsError as e:\n    print('refused')\n"
            "assert 'parameter' not in sys.modules\n"
            "os.remove(%r)\n"
            "import parameter\nprint(len(parameter.CONFIG), parameter.CONFIG.VERSION)\n"
            % str(tmp_path / "f" / "browsers"))
    out, err = run(lib, code).communicate(timeout=60)
    assert out.splitlines() == ["refused", "44 1.0b2"], err
    assert (tmp_path / "f" / "extensions").is_dir() and (tmp_path / "f" / "tests").is_dir()
