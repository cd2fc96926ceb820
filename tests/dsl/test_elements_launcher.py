"""A test folder run through the installed launcher: scripts that fill the
local form, choose options, upload a file, drag an item and check counts,
geometry and absence in headless Chromium; a failing check fails the run."""
import subprocess
import textwrap

import pytest

from support.form_site import site  # noqa: F401

# The runs through the launcher start browsers.
pytestmark = pytest.mark.browser

FORM_SCRIPT = '''
from dsl import *
from dsl import OFFSET_DND

DROPPED = "return document.getElementById('log').textContent.indexOf(arguments[0]) >= 0"

TEST["form filled through the launcher"](
    URL("/"),
    DATA("#name", "Anna", press="TAB"),
    CLEAR("#area"),
    DATA("#area", "two words"),
    DATA("#single", "Gamma"),
    DATA("#multi", ["b", "c"]),
    DATA_ATTR("#target-attr", "data-x", "9"),
    CLICK("#check-off"),
    UPLOAD("#file", "files/upload.txt"),
    OFFSET_DND("#src", 30, 10),
    ASSERT(JS(DROPPED, "drop:src->src by 30,10") == True),
    DND("#src", "#dst"),
    ASSERT(JS(DROPPED, "drop:src->dst") == True),
    ASSERT(ONE("#name", "value") == "Anna"),
    ASSERT(ONE("#area", "value") == "two words"),
    ASSERT(ONE("#single", "value") == "c"),
    ASSERT(ONE("#check-off", "checked") == True),
    ASSERT(ONE("#target-attr", "attr::data-x") == "9"),
    ASSERT(ONE("#file", "value") == "C:\\\\fakepath\\\\upload.txt"),
    ASSERT(COUNT(".many") == 3),
    ASSERT(COUNT("#multi option", displayed=False) == 4),
    ASSERT(WIDTH("#spot") == 100),
    ASSERT(HEIGHT("#spot", "#src") == [40, 40]),
    ASSERT(POS_X("#spot") > 0),
    JS("setTimeout(function () { document.getElementById('b1').remove(); }, 300)"),
    NOT("#b1"),
    NOT("#nowhere"),
    FRAME("#frame1", "#frame2"),
    DATA("#f2-text", "inside"),
    ASSERT(ONE("#f2-text", "value") == "inside"),
    FRAME(),
    SCROLL("#far"),
)
'''

ABSENT_SCRIPT = '''
from dsl import *

TEST["an element that never goes"](
    URL("/"),
    NOT("#spot", timeout=0.5),
)
'''


@pytest.fixture
def tests_folder(tmp_path):
    folder = tmp_path / "suite"
    (folder / "files").mkdir(parents=True)
    (folder / "files" / "upload.txt").write_text("payload\n")
    return folder


def launch(tessaly_home, site, folder):
    return subprocess.run(
        [str(tessaly_home / "launcher"), "-T", "HEADLESS", "-P", "BASE_URL=" + site.base_url,
         "-P", "WAIT_TIMEOUT=3", str(folder)],
        capture_output=True, text=True, timeout=240)


def summary_rows(stdout):
    """Test name (as the summary shows it, with its browser) to status, from
    the attempts of the run's summary."""
    rows = {}
    lines = stdout.split("Попытки:\n", 1)[-1].splitlines()
    for line in lines:
        parts = line.split()
        for status in ("PASSED", "FAILED", "ERROR", "TIMEOUT", "FATAL", "BROKEN"):
            if status in parts:
                rows[" ".join(parts[:parts.index(status)])] = status
    return rows


def test_a_form_script_passes_through_the_launcher(tessaly_home, site, tests_folder):
    (tests_folder / "form_test.py").write_text(textwrap.dedent(FORM_SCRIPT))
    proc = launch(tessaly_home, site, tests_folder)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert summary_rows(proc.stdout) == {"Form filled through the launcher (Chrome)": "PASSED"}, proc.stdout


def test_a_failing_absence_check_fails_the_run(tessaly_home, site, tests_folder):
    (tests_folder / "form_test.py").write_text(textwrap.dedent(FORM_SCRIPT))
    (tests_folder / "absent_test.py").write_text(textwrap.dedent(ABSENT_SCRIPT))
    proc = launch(tessaly_home, site, tests_folder)
    assert proc.returncode == 1, proc.stdout + proc.stderr
    rows = summary_rows(proc.stdout)
    assert rows["Form filled through the launcher (Chrome)"] == "PASSED", proc.stdout
    # A failed action of a test's own body ends the test: the engine's status for that.
    assert rows["An element that never goes (Chrome)"] in ("FAILED", "FATAL"), proc.stdout
    assert "Элементы найдены!" in proc.stdout + proc.stderr


# A read through a frame pointer that fails inside a step that does not end
# the test: the steps after it act in the top document again.
FRAME_READ_SCRIPT = '''
from dsl import *

TEST["a failed read inside frames"](
    URL("/"),
    STEP["read"](ASSERT(ONE(FP("#frame1", "#frame2", "#gone"), "value", timeout=0.5) == "x"),
                 fatality=False),
    CLICK("#b1", timeout=1),
    ASSERT(JS("return document.getElementById('log').textContent.indexOf('click:b1') >= 0") == True),
)
'''


def test_steps_after_a_failed_read_inside_frames_act_in_the_top_document(tessaly_home, site,
                                                                         tests_folder):
    (tests_folder / "frame_test.py").write_text(textwrap.dedent(FRAME_READ_SCRIPT))
    proc = launch(tessaly_home, site, tests_folder)
    out = proc.stdout + proc.stderr
    # The step's failure, the test's fatality deciding which.
    assert summary_rows(proc.stdout)["A failed read inside frames (Chrome)"] in ("FAILED", "FATAL"), out
    assert "Элемент с селектором '#gone' не найден" in out
    assert "'#b1'" not in out
