"""Runnable copies of a test: one per browser and parameter set, each with its
own class, body, scope and one browser, never registered, sharing nothing
mutable with the other copies."""
import copy
import json
import subprocess
import textwrap

import pytest

import grammel
from grammel import PAUSE, PRINT, SCRIPT, STEP, TEST
from support.grammel_model import Command, browser_extension, commands_in


pytestmark = pytest.mark.usefixtures("fresh_registries")


@pytest.fixture(scope="module")
def unboxfox():
    return browser_extension("UnboxFox")


@pytest.fixture
def browsers(config, unboxfox):
    config(BROWSERS="unboxfox,chrome")
    return ["chrome", "unboxfox"]


def test_one_browser_without_parameter_sets_is_the_test_itself(browsers):
    t = TEST["x"](PRINT("a"), browser="chrome")
    assert t.unboxing() == [t] and t.unboxing()[0] is t
    lone = TEST["y"](PRINT("a"), browser="nowhere")
    assert lone.unboxing()[0] is lone and lone._status == "SKIPPED"


def test_a_copy_per_browser(browsers):
    t = TEST["  Вход "](PRINT("a"), "Шаг", PRINT("b"), tags="smoke", owner="me")
    t.set_file_info("/tests/login.py", 7)
    args_before = dict(t._args)
    copies = t.unboxing()
    assert [sorted(c.browser) for c in copies] == [["chrome"], ["unboxfox"]]
    for c in copies:
        assert type(type(c)) is grammel.Tessaly and type(c).__bases__ == (object,)
        assert type(c) is not type(t) and not isinstance(c, TEST)
        assert c.title == "Вход" and (c.filename, c.lineno) == ("/tests/login.py", 7)
        assert c.no_scope is True and c._args["no_scope"] is True
        assert c.is_sub_test is False and c.tags == {"smoke"} and c._args["owner"] == "me"
        assert c._parameter == [] and c._status == "UNKNOWN" and c._parent is None
        assert c.unboxing() == [c]
    assert copies[0]._args["browser"] == "chrome" and copies[1]._args["browser"] == "unboxfox"
    assert type(copies[0]) is not type(copies[1])
    # never registered, each with a scope of its own
    assert grammel._TEST_SCOPE == [t]
    scopes = {c.scope_uuid for c in copies} | {t.scope_uuid}
    assert len(scopes) == 3 and copies[0].scope is not copies[1].scope
    # the expanded test is read, not changed
    assert t._args == args_before and t._parameter == [] and t._status == "UNKNOWN"
    assert [repr(x) for x in copies[0]] == [repr(x) for x in t]


def test_copies_of_a_body_kept_by_a_derived_walker(browsers):
    class Walker(grammel.ScriptIterator):
        pass
    first = PRINT("a")
    t = TEST["x"](first, "Шаг", PRINT("b"))
    plain = [[repr(x) for x in c] for c in t.unboxing()]
    t._script = Walker(t._script._script, t.scope_uuid)
    copies = t.unboxing()
    assert [[repr(x) for x in c] for c in copies] == plain == [["PRINT('a')", "Шаг"]] * 2
    assert all(c._script._script[0] is not first for c in copies)


def test_copy_per_browser_and_parameter_set(browsers):
    t = TEST["p"](PRINT("a"))
    t("a", "b", User="u1")
    t("c")
    t(Mode=None)
    copies = t.unboxing()
    assert [sorted(c.browser) for c in copies] == [["chrome"]] * 3 + [["unboxfox"]] * 3
    assert [c._parameter for c in copies] == [
        [(("a", "b"), {"user": "u1"})], [(("c",), {})], [((), {"mode": None})]] * 2
    first = copies[0].scope
    assert list(first.keys()) == [0, 1, "user"] and (first[0], first[1], first["user"]) == ("a", "b", "u1")
    assert list(copies[1].scope.keys()) == [0] and list(copies[2].scope.keys()) == ["mode"]
    assert len({c.scope_uuid for c in copies}) == 6
    # the expanded test's own scope is left alone
    assert not t.scope.keys() and len(t._parameter) == 3


def test_parameter_sets_expand_a_single_browser_and_a_copy(browsers):
    t = TEST["p"](PRINT("a"), browser="chrome", no_scope=True)
    assert t.unboxing() == [t]
    t(1)
    t(2)
    copies = t.unboxing()
    assert [(c.scope[0], sorted(c.browser)) for c in copies] == [(1, ["chrome"]), (2, ["chrome"])]


def test_parameter_sets_without_browsers_give_no_copy(browsers):
    t = TEST["p"](PRINT("a"), browser="nowhere")
    t(1)
    assert t.unboxing() == [] and t._status == "SKIPPED"


def test_no_scope_test_is_not_expanded(browsers):
    t = TEST["x"](PRINT("a"), no_scope=True)
    assert t.unboxing() == [t] and grammel._TEST_SCOPE == []


def test_identifiers_of_copies(browsers):
    anonymous = TEST["x"](PRINT("a"))
    ids = [c.uuid for c in anonymous.unboxing()] + [anonymous.uuid]
    assert len(set(ids)) == 3
    named = TEST["y"](PRINT("a"), test_id="TC-1")
    assert [c.uuid for c in named.unboxing()] == ["TC-1", "TC-1"]


def test_sub_test_copies_stay_sub_tests(browsers):
    class Derived(TEST):
        pass
    parent = TEST["parent"](PRINT("a"))
    for sub in (TEST(PRINT("a")), Derived(PRINT("b"))):
        copies = sub.unboxing()
        assert len(copies) == 2 and all(c.is_sub_test is True for c in copies)
        assert {c.title for c in copies} == {sub.title}
        for c in copies:
            c.set_parent(parent)
            assert c._parent is parent and c.scope is parent.scope
    assert grammel._TEST_SCOPE == [parent]


def test_single_thread_weights(browsers):
    t = TEST["s"](PAUSE(2), single_thread=True)
    t(1)
    t(2)
    body = len(t._script)
    assert len(t) == body * 4
    copies = t.unboxing()
    assert [len(c) for c in copies] == [body] * 4
    assert all(c.single_thread is True for c in copies)
    spread = TEST["m"](PAUSE(2), single_thread=False)
    assert [len(c) for c in spread.unboxing()] == [len(spread)] * 2


@pytest.mark.parametrize("steps_share_actions", [False, True])
def test_copies_share_no_command(browsers, monkeypatch, steps_share_actions):
    if steps_share_actions:
        # A step's deep copy may keep the step's actions: the copies still
        # get their own.
        monkeypatch.setattr(STEP, "__deepcopy__", STEP.__dict__["__copy__"])
        probe = STEP["probe"](Command("a"))
        assert copy.deepcopy(probe)._script[0] is probe._script[0]
    script = SCRIPT["login"](Command("in script"))
    t = TEST["x"](STEP["s"](Command("in step"), STEP["inner"](Command("nested"))),
                  Command("plain"), [Command("in list")], SCRIPT("login"), script,
                  "Текст", Command("after text"), "login")
    copies = t.unboxing()
    # The registered named script is one object for all; its walk copies
    # its items at run time.
    assert all(c._script._script[4] is script for c in copies)
    found = [commands_in(c._script._script, {id(script)}) for c in copies]
    original = commands_in(t._script._script, {id(script)})
    assert [len(f) for f in found] == [len(original)] * 2 == [5, 5]
    ids = [{id(c) for c in f} for f in found] + [{id(c) for c in original}]
    assert not ids[0] & ids[1] and not ids[0] & ids[2] and not ids[1] & ids[2]
    # What the run walks: a step's actions are the copy's own.
    first_actions = [list(list(c)[0]) for c in copies]
    assert first_actions[0][0].name == "in step"
    first_actions[0][0].results.append("ran")
    assert first_actions[1][0].results == [] and t._script._script[0]._script[0].results == []


def test_copies_of_a_test_in_a_script_file(tmp_path, venv_python):
    (tmp_path / "login.py").write_text(textwrap.dedent("""
        from grammel import *

        login = TEST['Вход'](PRINT('a'), browser='chrome')
        login('first', user='u1')
        login('second', user='u2')
    """).lstrip("\n"))
    probe = textwrap.dedent("""
        import importlib.util, json
        import grammel, parameter, navicor
        parameter.CONFIG.TEST_CONFIG_PATH = %(tests)r
        spec = importlib.util.spec_from_file_location('case_login', %(file)r)
        spec.loader.exec_module(importlib.util.module_from_spec(spec))
        copies = grammel.TEST.list_test()[0].unboxing()
        print(json.dumps([[c.title, c.filename, c.lineno, c.scope[0], c.scope['user']]
                          for c in copies]))
    """) % {"tests": str(tmp_path), "file": str(tmp_path / "login.py")}
    out = subprocess.run([str(venv_python), "-c", probe], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    where = str(tmp_path / "login.py")
    assert json.loads(out.stdout) == [["Вход", where, 3, "first", "u1"],
                                      ["Вход", where, 3, "second", "u2"]]
