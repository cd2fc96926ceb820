"""The entry script's command line, run through the installed launcher."""
import os
import subprocess

import pytest



@pytest.fixture
def launch(tessaly_home):
    def run(*args):
        return subprocess.run([str(tessaly_home / "launcher"), *args], capture_output=True,
                              text=True, timeout=120)
    return run


def info(proc):
    assert proc.returncode == 0, proc.stderr
    rows = {}
    for line in proc.stdout.splitlines():
        name, rest = line.split(" = ", 1)
        value, description = rest.rsplit("  ─  ", 1)
        rows[name.strip()] = (value, description)
    return rows


def test_switches_set_their_items(launch):
    rows = info(launch("-n", "4", "-z", "1280x720", "-l", "EAGER", "-d", "--info"))
    assert rows["THREADS"] == ("4", "Количество потоков")
    assert rows["PAGE_SIZE"][0] == "1280x720"
    assert rows["PAGE_LOAD_STRATEGY"][0] == "EAGER"
    assert rows["DEBUG"][0] == "True" and rows["SILENTLY"][0] == "False"
    rows = info(launch("--threads=2", "-t", "B, a,b", "--headless", "-id", "X1", "--info"))
    assert (rows["THREADS"][0], rows["TAGS"][0], rows["HEADLESS"][0], rows["TEST_ID"][0]) == \
        ("2", "a,b", "True", "x1")


def test_info_lists_every_public_item_and_hides_the_password(launch):
    rows = info(launch("-P", "AUTH_PASSWD=hunter2", "-e", "http://user:pw@hub:4444/wd/hub",
                       "-P", "BASE_URL=site.test/", "-P", "AUTH_URL=http://me:p@ss@site.test/in",
                       "-P", "PROXY=me:s3cret@proxy:3128", "--info"))
    assert "WIDTH_CONSOLE" not in rows and "ONLY_INFO" not in rows
    assert list(rows)[:2] == ["VERSION", "BUILD_DATE"] and len(rows) >= 41
    assert rows["AUTH_PASSWD"] == ("***", "Пароль для авторизации")
    assert rows["REMOTE_EXECUTOR"][0] == "http://user:***@hub:4444/wd/hub"
    assert rows["BASE_URL"][0] == "http://site.test"
    # A password may hold an "@" of its own.
    assert rows["AUTH_URL"][0] == "http://me:***@site.test/in"
    # A proxy is often written without a scheme.
    assert rows["PROXY"][0] == "me:***@proxy:3128"


@pytest.mark.parametrize("args, message", [
    (["-n", "abc"], "Неверное значение abc парамера THREADS"),
    (["-z", "abc"], "Неверное значение abc парамера PAGE_SIZE"),
    (["-n", "9" * 5000], "Неверное значение %s\u2026 парамера THREADS" % ("9" * 79)),
    (["-P", "WAIT_TIMEOUT=inf"], "Не валидное значение inf парамера WAIT_TIMEOUT"),
    (["-n", "0"], "Не валидное значение 0 парамера THREADS"),
    (["-n", "9" * 23], "Не валидное значение %s парамера THREADS" % ("9" * 23)),
    (["-z", "100x100"], "Не валидное значение 100x100 парамера PAGE_SIZE"),
    (["-P", "LOG_LEVEL=loud"], "Неверный тип значения LOUD для парамера LOG_LEVEL. \n"
                               " Доступные значения: OFF, SEVERE, WARNING, INFO, DEBUG, ALL"),
])
def test_a_bad_value_ends_the_run_with_its_message(launch, args, message):
    proc = launch(*args)
    assert proc.returncode != 0
    assert proc.stderr == "tessaly: %s\n" % message
    assert "Traceback" not in proc.stderr and proc.stdout == ""


def test_a_download_folder_that_cannot_be_one_is_a_setup_error(launch, tmp_path):
    afile = tmp_path / "afile"
    afile.write_text("kept", encoding="utf-8")
    for path, reason in [("/proc/forbidden", "No such file or directory"),
                         (str(afile), "File exists"), (str(afile / "sub"), "Not a directory")]:
        proc = launch("-P", "DOWNLOAD_DIR=" + path)
        assert proc.returncode == 2, proc.stderr
        assert proc.stderr.startswith("tessaly: Каталог DOWNLOAD_DIR недоступен: ")
        assert reason in proc.stderr and path in proc.stderr
        assert len(proc.stderr.splitlines()) == 1 and proc.stdout == ""
    assert afile.read_text(encoding="utf-8") == "kept"
    # A folder that is only missing is made.
    made = tmp_path / "new" / "download"
    proc = launch("-P", "DOWNLOAD_DIR=%s" % made)
    assert proc.returncode == 5 and made.is_dir(), proc.stderr


@pytest.mark.parametrize("args, text", [
    (["-P", "NOPE=1"], "Неизвестный параметр NOPE"),
    (["-P", "WIDTH_CONSOLE=100"], "Неизвестный параметр WIDTH_CONSOLE"),
    (["-P", "VERSION=2"], "Параметр VERSION доступен только для чтения"),
    (["-P", "THREADS"], "-P/--parameter ожидает NAME=VALUE"),
    (["-T", "THREADS"], "Параметр THREADS не является флагом"),
    (["-l", "fast"], "invalid choice"),
    (["-P", "HEADLESS=true"], "Параметр HEADLESS является флагом: допустимы значения True и False "
                              "(или -T HEADLESS / -F HEADLESS), получено: true"),
    (["-P", "DEBUG=1"], "-T DEBUG / -F DEBUG"),
])
def test_refused_switches(launch, args, text):
    proc = launch(*args)
    assert proc.returncode == 2 and text in proc.stderr and "Traceback" not in proc.stderr


def test_flags_by_name(launch):
    rows = info(launch("-T", "USER_PROFILE", "-F", "INCOGNITO", "-P", "RETRIES=0", "--info"))
    assert (rows["USER_PROFILE"][0], rows["INCOGNITO"][0], rows["RETRIES"][0]) == \
        ("True", "False", "0")
    rows = info(launch("-P", "HEADLESS=True", "-P", "DEBUG=False", "--info"))
    assert (rows["HEADLESS"][0], rows["DEBUG"][0]) == ("True", "False")


@pytest.mark.parametrize("value", ["eager", "Eager", "EAGER"])
def test_value_set_switches_take_any_case(launch, value):
    rows = info(launch("-l", value, "--info"))
    assert rows["PAGE_LOAD_STRATEGY"][0] == "EAGER"


def test_info_masks_as_the_modules_do(launch):
    import parameter
    values = {"REMOTE_EXECUTOR": "http://user:pa ss@hub:4444/wd/hub",
              "AUTH_URL": " http://user:pa/ss@site.test/in",
              "PROXY": "user:p/w x@proxy:3128"}
    args = []
    for name, value in values.items():
        args += ["-P", "%s=%s" % (name, value)]
    rows = info(launch(*args, "--info"))
    for name, value in values.items():
        assert "pa ss" not in rows[name][0] and "pa/ss" not in rows[name][0]
        assert "p/w" not in rows[name][0] and "user:***@" in rows[name][0]
    assert rows["REMOTE_EXECUTOR"][0] == parameter._mask_password(values["REMOTE_EXECUTOR"])


def test_version_and_help(launch):
    proc = launch("--version")
    assert proc.returncode == 0 and proc.stdout == "tessaly 1.0b2 (сборка 20.04.2025)\n"
    assert launch("-v").stdout == proc.stdout
    proc = launch("--help")
    assert proc.returncode == 0
    for options, text in [
            ("-e REMOTE_EXECUTOR, --remote-exe REMOTE_EXECUTOR",
             "Строка подключения к серверу (для Grid или Selenoid)"),
            ("-t TAGS, --tags TAGS", "Сериализованный список тегов. Например: тег1,тег2"),
            ("-id TEST_ID, --test_id TEST_ID", "Список идентификаторов тестов"),
            ("-n THREADS, --threads THREADS", "Количество потоков"),
            ("-z PAGE_SIZE, --size PAGE_SIZE", "Размер окна браузера"),
            ("-vc, --vacuum", "Очищать браузеры в место их перезапуска"),
            ("-hl, --headless", "Запускать браузеры в Hardless режиме"),
            ("-re TEST_REPEATED, --repeated TEST_REPEATED", "Количество повторных запусков теста"),
            ("-rt RETRIES, --retries RETRIES", "Максимальное количество перезапусков"),
            ("-l PAGE_LOAD_STRATEGY, --load-strategy PAGE_LOAD_STRATEGY",
             "Способ определения загрузки страницы"),
            ("-d, --debug", "Режим отладки"),
            ("-s, --silently", "Не выводить сообщения на консоль")]:
        assert options in proc.stdout and text in proc.stdout


def test_without_switches_the_run_ends_quietly(launch):
    # The install's own test folder is empty: nothing is selected.
    proc = launch()
    assert proc.returncode == 5 and "Traceback" not in proc.stderr


@pytest.mark.parametrize("args, status", [([], 5), (["--version"], 0), (["-P", "NOPE=1"], 2),
                                          (["-n", "0"], 2)])
def test_the_entry_script_leaves_with_the_run_status(launch, args, status):
    # The status comes through the direct exit, with the streams flushed.
    proc = launch(*args)
    assert proc.returncode == status
    assert proc.stdout.endswith("\n") or proc.stdout == ""



@pytest.mark.parametrize("name", ["summary", "interrupts", "command_line", "tester_code",
                                  "guarded_output", "run_setup", "main"])
def test_a_testers_module_keeps_a_name_the_entry_script_uses_within(launch, tmp_path, name):
    # Test scripts named so load under their own names, and import one another
    # by them.
    (tmp_path / ("%s.py" % name)).write_text("print('LOADED', __name__)\n")
    (tmp_path / "user.py").write_text("import %s\nprint('IMPORTED', %s.__file__)\n" % (name, name))
    proc = launch(str(tmp_path))
    assert proc.returncode == 5, proc.stderr
    assert proc.stdout.splitlines()[:2] == [
        "LOADED %s" % name, "IMPORTED %s" % (tmp_path / ("%s.py" % name))]

def test_the_suites_load_extensions_as_a_run_does(tmp_path):
    import sys
    from support.extension_loader import load_extension
    clashing = tmp_path / "json.py"          # a name the standard library holds
    clashing.write_text("LOADED = True\n")
    try:
        made = load_extension(clashing, "json")
        assert made.__name__ == "tessaly_user.json" and made.LOADED
        assert sys.modules["json"] is not made
    finally:
        sys.modules.pop("tessaly_user.json", None)
    once = tmp_path / "once_ext.py"
    once.write_text("VALUE = 1\n")
    try:
        assert load_extension(once, "once_ext") is load_extension(once, "once_ext")
    finally:
        sys.modules.pop("once_ext", None)
    broken = tmp_path / "broken_ext.py"
    broken.write_text("raise ValueError('no')\n")
    with pytest.raises(ValueError, match="no"):
        load_extension(broken, "broken_ext")
    assert "broken_ext" not in sys.modules


def _read_only_mounts_work():
    import shutil
    if not shutil.which("unshare"):
        return False
    proc = subprocess.run(["unshare", "-m", "sh", "-c", "mount --bind / /mnt 2>/dev/null"],
                          capture_output=True)
    return proc.returncode == 0


@pytest.mark.skipif(not _read_only_mounts_work(), reason="no private read-only mounts here")
@pytest.mark.parametrize("item", ["DOWNLOAD_DIR", "CACHE_DIR"])
def test_a_working_folder_that_cannot_be_written_is_a_setup_error(tessaly_home, tmp_path, item):
    # The folder is read-only in a mount namespace of the run's own, which
    # ends with it.
    folder = tmp_path / "ro"
    folder.mkdir()
    mount = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
    proc = subprocess.run(
        ["unshare", "-m", "sh", "-c", mount, "sh", str(folder),
         str(tessaly_home / "launcher"), "-P", "%s=%s" % (item, folder)],
        capture_output=True, text=True, timeout=120)
    assert proc.returncode == 2 and proc.stdout == "", proc.stdout + proc.stderr
    assert proc.stderr == ("tessaly: Каталог %s недоступен: [Errno 30] Read-only file system: "
                           "'%s'\n" % (item, folder))
    assert os.listdir(folder) == []
