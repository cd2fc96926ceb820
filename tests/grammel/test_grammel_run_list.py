"""The run list: the registered active tests narrowed by identifiers and tags
("@" excludes), unknown triggers refused, ordered by weight."""
import json
import subprocess
import textwrap

import pytest

import errors
import grammel
from grammel import PAUSE, PRINT, TEST
from support.grammel_model import browser_extension

# The configured browsers (CONFIG.BROWSERS) come with the browser module.
pytest.importorskip("navicor")


pytestmark = pytest.mark.usefixtures("fresh_registries")


@pytest.fixture(scope="module")
def run_list_trigger():
    trigger = pytest.importorskip("trigger")

    class RunListTrigger(trigger.BaseTrigger):  # registers itself, once per process
        pass
    return RunListTrigger


@pytest.fixture(scope="module")
def runlistfox():
    return browser_extension("RunListFox")


def titles(tests):
    return [t.title for t in tests]


# ---- the per-test predicates ----

@pytest.mark.parametrize("request_ids, test_id, expected", [
    ({"@id1"}, "id1", False),
    ({"@id1"}, "id2", True),
    ({"@ id1 "}, "id1", False),
    ({"id1", "@id1"}, "id1", True),          # a listed identifier wins over its exclusion
    ({"id1"}, "id2", False),                 # plain identifiers run only their tests
    ({"id1", "@id3"}, "id2", False),
    ({"id1", "@id3"}, "id1", True),
    ({"tc-1"}, "TC-1", True),                # the command line lower-cases identifiers
    ({"@tc-1"}, "TC-1", False),
    ({"Tc-1"}, "tC-1", True),
    (frozenset(), "id1", True),
])
def test_is_id(request_ids, test_id, expected):
    t = TEST["x"](PRINT("a"), test_id=test_id)
    assert t.is_id(request_ids) is expected


@pytest.mark.parametrize("request_tags, test_tags, expected", [
    (set(), "smoke", True),
    ({"smoke"}, "smoke", True),
    ({"smoke"}, None, False),
    ({"smoke"}, "slow", False),
    ({"@slow"}, "slow", False),
    ({"@slow"}, "smoke", True),
    ({"@slow"}, None, True),
    ({"smoke", "@slow"}, "smoke,slow", False),
    ({"smoke", "@slow"}, "smoke", True),
    ({"smoke", "@slow"}, None, False),
    ({"smoke", "regress"}, "smoke,@regress", False),
    ({"smoke"}, "smoke,@regress", True),
    ({"smoke", "shop"}, "Shop ", True),      # any one of several plain tags
    ({"@ slow"}, "slow", False),
])
def test_is_tags(request_tags, test_tags, expected):
    attrs = {"tags": test_tags} if test_tags else {}
    t = TEST["x"](PRINT("a"), **attrs)
    assert t.is_tags(request_tags) is expected


# ---- list_test ----

def test_empty_registry_and_inactive_tests(config):
    config(TEST_ID=frozenset(), TAGS=frozenset())
    assert TEST.list_test() == []
    TEST["inactive"](PRINT("a"), active=False)
    assert TEST.list_test() == []


def test_listed_objects_are_the_registered_ones(config):
    config(TEST_ID=frozenset(), TAGS=frozenset(), THREADS=1)
    made = [TEST[n](PRINT("a")) for n in "abc"]
    first, second = TEST.list_test(), TEST.list_test()
    assert first == made and first is not second and first is not grammel._TEST_SCOPE
    assert all(x is y for x, y in zip(first, made))


def test_identifier_and_tag_requests(config):
    TEST["one"](PRINT("a"), test_id="TC-1", tags="smoke")
    TEST["two"](PRINT("a"), test_id="TC-2", tags="smoke,slow")
    TEST["three"](PRINT("a"), test_id="TC-3")
    TEST["four"](PRINT("a"), test_id="TC-4", tags="regress")
    cases = [
        (dict(TEST_ID="TC-1,tc-3", TAGS=""), ["one", "three"]),     # as the command line gives them
        (dict(TEST_ID="@tc-2", TAGS=""), ["one", "three", "four"]),
        (dict(TEST_ID="", TAGS="smoke"), ["one", "two"]),
        (dict(TEST_ID="", TAGS="@slow"), ["one", "three", "four"]),
        (dict(TEST_ID="", TAGS="Smoke, @SLOW"), ["one"]),
        # both requests apply: a test must pass both
        (dict(TEST_ID="tc-1,tc-2,tc-3", TAGS="slow"), ["two"]),
        (dict(TEST_ID="@tc-1", TAGS="smoke"), ["two"]),
    ]
    config(THREADS=4)
    for items, expected in cases:
        config(**items)
        assert titles(TEST.list_test()) == expected, items


def test_weight_order_for_one_and_several_threads(config):
    config(TEST_ID=frozenset(), TAGS=frozenset())
    t1, t2, t3 = TEST["T1"](PAUSE(3)), TEST["T2"](PAUSE(3)), TEST["T3"](PAUSE(1))
    assert len(t1) == len(t2) == 5 and len(t3) == 3
    config(THREADS=4)
    assert titles(TEST.list_test()) == ["T1", "T2", "T3"]
    config(THREADS=1)
    assert titles(TEST.list_test()) == ["T3", "T1", "T2"]
    light = TEST["T0"](PRINT("a"))
    assert titles(TEST.list_test()) == ["T0", "T3", "T1", "T2"]
    config(THREADS=2)
    assert titles(TEST.list_test()) == ["T1", "T2", "T3", "T0"]
    assert len(light) < len(t3)


def test_unknown_trigger_refuses_the_run(config, run_list_trigger):
    config(TEST_ID=frozenset(), TAGS=frozenset())
    TEST["known"](PRINT("a"), trigger=" RunListTrigger ")
    TEST["class"](PRINT("a"), trigger="runlisttrigger")
    assert titles(TEST.list_test()) == ["known", "class"]
    unknown = TEST["unknown"](PRINT("a"), trigger="nowhere", tags="rare")
    with pytest.raises(errors.TestConfigError) as caught:
        TEST.list_test()
    # The test folder is unset: the test's own file and line (this file).
    assert unknown.filename == __file__
    assert caught.value.args == ('Модуль триггера с идентификатором "nowhere" не обнаружен.\n'
                                 ' file://%s строка:%d' % (__file__, unknown.lineno),)
    # A test that a filter drops is not examined.
    config(TAGS="@rare")
    assert titles(TEST.list_test()) == ["known", "class"]


def test_test_without_configured_browser_is_skipped(config, runlistfox):
    config(TEST_ID=frozenset(), TAGS=frozenset(), BROWSERS="chrome")
    kept = TEST["kept"](PRINT("a"))
    gone = TEST["gone"](PRINT("a"), browser="runlistfox")
    assert TEST.list_test() == [kept]
    assert gone._status == "SKIPPED" and kept._status == "UNKNOWN"


# ---- a folder of test scripts, loaded as the entry script loads it ----

SCRIPTS = {
    "login.py": """
        from grammel import *

        TEST['Вход'](PRINT('a'), test_id='Login-1', tags='smoke')
        TEST['Выход'](PRINT('a'), PAUSE(4), test_id='Logout-1', tags='smoke,slow')
    """,
    "shop.py": """
        from grammel import *

        TEST['Покупка'](PRINT('a'), PAUSE(2), test_id='Buy-1', tags='shop')

        TEST['Триггер'](PRINT('a'), test_id='Trig-1', trigger='absent', tags='odd')
    """,
}

PROBE = """
import importlib.util, json, pathlib
import grammel, parameter, navicor
CONFIG = parameter.CONFIG
CONFIG.TEST_CONFIG_PATH = %(tests)r
for path in sorted(pathlib.Path(%(tests)r).glob('*.py')):
    spec = importlib.util.spec_from_file_location('case_' + path.stem, path)
    spec.loader.exec_module(importlib.util.module_from_spec(spec))
out = {}
try:
    grammel.TEST.list_test()
except Exception as e:
    out['error'] = [type(e).__name__, str(e)]
CONFIG.TAGS = '@odd'
for threads in (1, 3):
    CONFIG.THREADS = threads
    out['threads %%d' %% threads] = [t.title for t in grammel.TEST.list_test()]
CONFIG.THREADS = 1
for ids in ('LOGIN-1,buy-1', '@logout-1'):
    CONFIG.TEST_ID = ids
    out[ids] = [t.title for t in grammel.TEST.list_test()]
print(json.dumps(out))
"""


def test_selection_over_a_folder_of_test_scripts(tmp_path, venv_python):
    for name, text in SCRIPTS.items():
        (tmp_path / name).write_text(textwrap.dedent(text).lstrip("\n"))
    out = subprocess.run([str(venv_python), "-c", PROBE % {"tests": str(tmp_path)}],
                         capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    result = json.loads(out.stdout)
    assert result["error"] == [
        "TestConfigError",
        'Модуль триггера с идентификатором "absent" не обнаружен.\n file://%s строка:5'
        % (tmp_path / "shop.py")]
    assert result["threads 1"] == ["Вход", "Покупка", "Выход"]
    assert result["threads 3"] == ["Выход", "Покупка", "Вход"]
    assert result["LOGIN-1,buy-1"] == ["Вход", "Покупка"]
    assert result["@logout-1"] == ["Вход", "Покупка"]
