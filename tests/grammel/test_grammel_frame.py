"""The module frame: names, order, registries, source positions."""
import textwrap

import pytest

import grammel

ALL = ("TEST", "SCRIPT", "SCOPE", "STEP", "LOOP", "WHILE", "FATAL", "ASSERT", "PAUSE", "ARG",
       "SKIP_TEST", "SKIP_STEP", "STOP_TEST", "PRINT", "WARNING", "IF", "SP", "FP", "NP", "Lazy",
       "Expression", "WebDSL", "map_selector", "apply", "scop_selector", "weigh_selector")


def test_export_list_names_what_exists_in_order():
    assert isinstance(grammel.__all__, tuple)
    present = tuple(n for n in ALL if hasattr(grammel, n))
    assert grammel.__all__ == present
    for name in ("SCOPE", "SP", "FP", "apply", "map_selector", "scop_selector", "weigh_selector"):
        assert name in grammel.__all__
    ns = {}
    exec("from grammel import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(present)
    for hidden in ("tokenizer", "LazyArg", "Nothing", "_DATA_SCOPE", "_TEST_SCOPE", "CONFIG"):
        assert hidden not in ns and hasattr(grammel, hidden)


def test_names_are_bound_in_load_order():
    names = list(vars(grammel))
    order = ["os", "re", "uuid", "time", "copy", "traceback", "collections",
             "BuiltinFunctionType", "FunctionType", "MethodType", "BaseWebElement",
             "BaseTrigger", "is_collect", "get_arity", "reduce", "CONFIG", "TEST_STATUS",
             "SEVERITY", "RETRIES_MODE", "Failed", "FatalError", "TestError", "VarError",
             "SelectorError", "TestConfigError", "NothingError", "__all__", "tokenizer", "apply",
             "weigh_selector", "map_selector", "_TEST_SCOPE", "_SCRIPT_SCOPE", "_DATA_SCOPE",
             "SCOPE", "scop_selector", "LazyArg", "Nothing", "FP", "SP"]
    positions = [names.index(n) for n in order]
    assert positions == sorted(positions)


def test_registries_empty_after_import(run_python):
    out = run_python(
        "import grammel\n"
        "print(grammel._TEST_SCOPE == [], grammel._SCRIPT_SCOPE == {}, grammel._DATA_SCOPE == {})\n"
        "print(type(grammel._TEST_SCOPE).__name__, type(grammel._SCRIPT_SCOPE).__name__)\n"
        "import sys; m = grammel; m.SCOPE('old'); del sys.modules['grammel']\n"
        "import grammel\n"
        "print(grammel is not m, grammel._DATA_SCOPE == {}, list(m._DATA_SCOPE))\n",
        check=True)
    # A second initialisation makes a module object with registries of its own.
    assert out.stdout.split() == ["True", "True", "True", "list", "dict", "True", "True",
                                  "['old']"]


def test_second_import_returns_the_same_module():
    import importlib
    assert importlib.import_module("grammel") is grammel


def test_classes_report_the_module():
    for name in ("SCOPE", "FP", "SP", "LazyArg", "Nothing"):
        cls = getattr(grammel, name)
        assert cls.__module__ == "grammel" and cls.__qualname__ == name


POSITION_SCRIPT = textwrap.dedent("""
    import os, sys
    import grammel
    from parameter import CONFIG
    print(grammel._source_position())
    sys.path.insert(0, sys.argv[1])
    import helpers
    print(helpers.where(), helpers.where(any_file=True))
    CONFIG.TEST_CONFIG_PATH = sys.argv[1]
    import user_tests
    print(user_tests.here)
    print(user_tests.nested())
    print(grammel._source_position())
    exec(compile("pos = grammel._source_position()", "<string>", "exec"))
    print(pos)
""")


def test_source_position_is_the_users_statement(run_python, tmp_path):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "helpers.py").write_text("import grammel\ndef where(any_file=False):\n"
                                      "    return grammel._source_position(any_file=any_file)\n")
    (folder / "user_tests.py").write_text(textwrap.dedent("""\
        import grammel
        import helpers


        here = grammel._source_position()
        def nested():
            return helpers.where()
        """))
    out = run_python(POSITION_SCRIPT, str(folder), check=True).stdout.splitlines()
    assert out[0] == "('', '')"
    # With the setting empty, commands record nothing, while tests and
    # scripts take the innermost frame of any existing file.
    assert out[1] == "('', '') (%r, 3)" % str(folder / "helpers.py")
    assert out[2] == "(%r, 5)" % str(folder / "user_tests.py")
    # The innermost qualifying frame: the helper inside the test folder.
    assert out[3] == "(%r, 3)" % str(folder / "helpers.py")
    # A file outside the folder, or one that does not exist, never counts.
    assert out[4] == "('', '')"
    assert out[5] == "('', '')"


@pytest.mark.parametrize("registry, kind, replacement, use", [
    ("_SCRIPT_SCOPE", "dict", "UserDict", lambda: grammel.SCRIPT["вход"](grammel.PRINT("x"))),
    ("_TEST_SCOPE", "list", "UserList", lambda: grammel.TEST["Тест"](grammel.PRINT("x"))),
    ("_DATA_SCOPE", "dict", "UserDict", lambda: grammel.SCOPE("данные")),
], ids=["scripts", "tests", "scopes"])
def test_a_registry_replaced_by_another_kind_is_refused_by_name(fresh_registries, monkeypatch,
                                                                registry, kind, replacement,
                                                                use):
    import collections
    made = getattr(collections, replacement)(getattr(grammel, registry))
    monkeypatch.setattr(grammel, registry, made)
    with pytest.raises(TypeError) as caught:
        use()
    assert str(caught.value) == "grammel.%s must be a %s, not %s" % (registry, kind, replacement)
    assert len(made) == 0
