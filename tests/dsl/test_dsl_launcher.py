"""A test script that uses only `from dsl import *`, run through the installed
launcher against the local site in headless Chromium: its checks decide the
run's exit status."""
import re
import subprocess
import textwrap

import pytest

from support.dsl_site import FILE_MD5

PASSING = '''
from dsl import *

TEST["dsl site"](
    URL("/"),
    ASSERT(PAGE_TITLE == "Главная"),
    ASSERT(PAGE_URL == CONFIG.BASE_URL),
    URL("/late"),
    ASSERT(PAGE_TITLE == "Поздно"),
    URL("/next"),
    ASSERT(PAGE_URL == CONFIG.BASE_URL + "/next"),
    URL("/slash/?q=a/"),
    ASSERT(PAGE_URL == CONFIG.BASE_URL + "/slash/?q=a/"),
    URL("/slash/"),
    ASSERT(PAGE_URL == CONFIG.BASE_URL + "/slash"),
    SET_COOKIE("sid", "s-1"),
    ASSERT(JS("return document.cookie;") == "sid=s-1"),
    SET_STORAGE("it's", 5),
    ASSERT(GET_STORAGE("it's") == "5"),
    ASSERT(STORAGE_KEYS == ["it's"]),
    DEL_STORAGE(),
    ASSERT(STORAGE_KEYS == []),
    DEL_COOKIE("sid"),
    ASSERT(COOKIES["sid"] == None),
    SET_COOKIE("past", "p", {"expires": 1}),
    SET_COOKIE("long-past", "p", {"expiry": 1}),
    ASSERT(JS("return document.cookie;") == ""),
    SCREENSHOT(),
    URL("/"),
    SCREENSHOT("#greeting", css="p { color: red; }"),
    NEW_TAB("/next"),
    ASSERT(PAGE_TITLE == "Дальше"),
    CLOSE(),
    ASSERT(PAGE_TITLE == "Главная"),
    JS("document.getElementById('dl').click();"),
    CHECK_DOWNLOAD("report.bin", "%s", timeout=20),
)
''' % FILE_MD5.upper()

FAILING = '''
from dsl import *

TEST["dsl wrong title"](
    URL("/"),
    ASSERT(PAGE_TITLE == "Не та"),
)
'''


def launch(tessaly_home, suite, site, *switches):
    return subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5", *switches],
        capture_output=True, text=True, timeout=240)


@pytest.mark.parametrize("script, passes", [(PASSING, True), (FAILING, False)])
def test_a_dsl_script_through_the_launcher(tessaly_home, site, tmp_path, no_leftover_browsers,
                                           script, passes):
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "test_site.py").write_text(textwrap.dedent(script), encoding="utf-8")
    proc = launch(tessaly_home, suite, site)
    shown = proc.stdout + proc.stderr
    assert "Итоги прогона: экземпляров тестов 1" in proc.stdout, shown
    if passes:
        assert proc.returncode == 0, shown
        assert "PASSED" in proc.stdout and "FAILED" not in proc.stdout, shown
    else:
        assert proc.returncode != 0 and re.search(r"(FATAL|FAILED) +1", proc.stdout), shown
        assert "PAGE_TITLE('Главная') == 'Не та'" in proc.stdout
