"""Test scripts loaded as the entry script loads them: CONFIG.TEST_CONFIG_PATH
set to their folder, then every file imported. Each case runs in a fresh
interpreter (the setting can be made once per process)."""
import importlib.util
import json
import textwrap

import pytest

FILES = {
    "login.py": """
        from grammel import *

        SCRIPT['Log In'](PRINT('user'), PRINT('password'))

        TEST['Вход'](STEP['Открыть'](PRINT('open')), 'Проверка', PRINT('check'), 'log in',
                     tags='smoke')
    """,
    "shop.py": """
        from grammel import *

        TEST['  Покупка  '](
            'log in', 'Оплата', PRINT('pay'),
            TEST(PRINT('sub'), TEST(PRINT('sub sub'))),
            retry=3, size=None, test_id='buy', tags=['Smoke', 'Shop '])
        TEST(PRINT('never registered'))
    """,
    "helpers/build.py": """
        from grammel import *


        def make(title):
            return TEST[title](PRINT(title))
    """,
    "via_helper.py": """
        import sys, os
        sys.path.insert(0, os.path.dirname(__file__))
        from helpers.build import make

        make('Из помощника')
    """,
}
OUTSIDE = {
    "ext.py": """
        from grammel import *


        def make_outside(title):
            return TEST[title](PRINT(title))
    """,
}
DUPLICATE = """
    from grammel import *

    TEST['Второй'](PRINT('again'), test_id='buy')
"""

PROBE = """
import importlib.util, json, pathlib, sys
sys.path.insert(0, %(outside)r)
import grammel, parameter
try:
    import navicor
except ImportError:
    navicor = None
parameter.CONFIG.TEST_CONFIG_PATH = %(tests)r

def load():
    for path in sorted(pathlib.Path(%(tests)r).rglob('*.py')):
        if 'broken' in path.parts:
            continue
        name = 'case_' + '_'.join(path.relative_to(%(tests)r).with_suffix('').parts)
        spec = importlib.util.spec_from_file_location(name, path)
        spec.loader.exec_module(importlib.util.module_from_spec(spec))
    # Built where no frame of a test file is on the stack.
    import ext
    ext.make_outside('Снаружи')

def describe(item):
    if isinstance(type(item), grammel.MetaStep):
        return {'step': item.name, 'items': [describe(x) for x in item]}
    if isinstance(item, grammel.MetaScript) or isinstance(type(item), grammel.MetaScript):
        return {'script': str(item)}
    if isinstance(item, grammel.TEST):
        return {'sub_test': item.title, 'items': [describe(x) for x in item]}
    return repr(item)

def report():
    tests = []
    for t in grammel._TEST_SCOPE:
        tests.append({'title': t.title, 'class': type(t).__name__, 'file': t.filename,
                      'line': t.lineno, 'uuid': t.uuid, 'tags': sorted(t.tags),
                      'epic': t._args['epic'], 'body': [describe(x) for x in t],
                      'weight': len(t) if navicor else None})
    return {'tests': tests, 'scripts': list(grammel.SCRIPT.get_names()),
            'script_lines': [s.lineno for s in grammel._SCRIPT_SCOPE.values()]}

load()
first = report()
spec = importlib.util.spec_from_file_location('dup', %(duplicate)r)
try:
    spec.loader.exec_module(importlib.util.module_from_spec(spec))
    error = None
except Exception as e:
    error = [type(e).__name__, str(e)]
after_error = len(grammel._TEST_SCOPE)
grammel._pre_loader()
emptied = [len(grammel._TEST_SCOPE), len(grammel._SCRIPT_SCOPE), len(grammel._DATA_SCOPE)]
for name in [m for m in sys.modules if m.startswith('case_')]:
    del sys.modules[name]
load()
second = report()
print(json.dumps({'first': first, 'second': second, 'error': error, 'after_error': after_error,
                  'emptied': emptied}))
"""


def write(folder, files):
    for name, text in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip("\n"))


@pytest.fixture(scope="module")
def loaded(tmp_path_factory, venv_python):
    import subprocess
    base = tmp_path_factory.mktemp("load")
    tests, outside = base / "tests", base / "outside"
    write(tests, FILES)
    write(outside, OUTSIDE)
    write(tests, {"broken/dup.py": DUPLICATE})
    code = PROBE % {"tests": str(tests), "outside": str(outside),
                    "duplicate": str(tests / "broken" / "dup.py")}
    out = subprocess.run([str(venv_python), "-c", code], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    return tests, json.loads(out.stdout)


def by_title(result):
    return {t["title"]: t for t in result["tests"]}


def test_overview_style_test_registers_with_steps_and_script_references(loaded):
    tests, result = loaded
    login = by_title(result["first"])["Вход"]
    assert login["file"] == str(tests / "login.py") and login["line"] == 5
    assert login["tags"] == ["smoke"] and login["epic"] == "/login.py"
    assert login["body"] == [
        {"step": "Открыть", "items": ["PRINT('open')"]},
        {"step": "Проверка", "items": ["PRINT('check')", {"script": "login"}]},
    ]
    assert result["first"]["scripts"] == ["login"] and result["first"]["script_lines"] == [3]


def test_named_script_used_by_token_in_several_tests_and_sub_tests(loaded):
    tests, result = loaded
    shop = by_title(result["first"])["Покупка"]
    assert shop["class"] == "  Покупка  " and shop["uuid"] == "buy" and shop["line"] == 3
    assert shop["tags"] == ["shop", "smoke"]
    warning, unknown, script, step = shop["body"]
    assert warning == "WARNING(Неверный тип атрибутов теста: size)"
    assert unknown == "WARNING(Неизвестные атрибуты теста: retry)"
    assert script == {"script": "login"}
    assert step == {"step": "Оплата", "items": [
        "PRINT('pay')",
        {"sub_test": "TEST", "items": ["PRINT('sub')", {"sub_test": "TEST",
                                                        "items": ["PRINT('sub sub')"]}]}]}


def test_positions_in_helpers_and_outside_the_folder(loaded):
    tests, result = loaded
    titles = by_title(result["first"])
    helper = titles["Из помощника"]
    assert (helper["file"], helper["line"]) == (str(tests / "helpers" / "build.py"), 5)
    outside = titles["Снаружи"]
    assert (outside["file"], outside["line"], outside["epic"]) == ("", "", "")
    # Only named tests register, in the order the files were loaded.
    assert [t["title"] for t in result["first"]["tests"]] == [
        "Вход", "Покупка", "Из помощника", "Снаружи"]


def test_duplicate_identifier_message(loaded):
    tests, result = loaded
    assert result["error"] == ["TestConfigError",
                               'Идентификатор buy теста "Второй" (%s, 3) не уникален!\n'
                               "Пересечение с тестом Покупка (%s, 3)"
                               % (tests / "broken" / "dup.py", tests / "shop.py")]
    assert result["after_error"] == 4


def test_loading_twice_gives_the_same_tests(loaded):
    tests, result = loaded
    assert result["emptied"] == [0, 0, 0]
    first, second = result["first"], result["second"]
    for one in (first, second):
        for t in one["tests"]:
            if t["title"] != "Покупка":
                t.pop("uuid")
    assert first == second


@pytest.mark.skipif(importlib.util.find_spec("navicor") is None,
                    reason="the browser set of a test needs navicor")
def test_weights(loaded):
    tests, result = loaded
    weights = {t["title"]: t["weight"] for t in result["first"]["tests"]}
    # body 1 + steps; PRINT weighs 0, a script reference 0 inside a step
    # and 1 outside, a sub-test its own body.
    assert weights == {"Вход": 1, "Покупка": 4, "Из помощника": 1, "Снаружи": 1}
    # Heaviest first, equal weights in registration order.
    order = sorted(result["first"]["tests"], key=lambda t: -t["weight"])
    assert [t["title"] for t in order] == ["Покупка", "Вход", "Из помощника", "Снаружи"]
