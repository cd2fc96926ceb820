import copy
import pickle

import pytest

import errors

HIERARCHY = {
    "TestError": Exception,
    "FatalError": "TestError", "Failed": "TestError", "NothingError": "TestError",
    "SelectorError": "TestError", "ActionError": "TestError", "VarError": "TestError",
    "Status400": "TestError", "Status500": "TestError",
    "ParameterError": Exception, "TestConfigError": Exception, "EngineError": Exception,
    "TriggerNothing": Exception, "ServerError": Exception, "BrowserError": Exception,
    "BrowserVersionError": "BrowserError", "AuthError": "BrowserError",
    "InstallError": "BrowserError",
}


def test_eighteen_classes_with_their_bases():
    assert sorted(errors.__all__) == sorted(HIERARCHY)
    for name, base in HIERARCHY.items():
        cls = getattr(errors, name)
        base = getattr(errors, base) if isinstance(base, str) else base
        assert cls.__bases__ == (base,), name
        assert cls.__module__ == "errors"


def test_failed_and_fatal_are_siblings():
    assert not issubclass(errors.Failed, errors.FatalError)
    assert not issubclass(errors.FatalError, errors.Failed)


@pytest.mark.parametrize("args, text, message", [
    (("Элемент не найден",), "Элемент не найден", "Элемент не найден"),
    ((), "", ""),
    (("a", 2), "('a', 2)", "('a', 2)"),
    (((1, 2),), "(1, 2)", (1, 2)),
])
def test_arguments_like_exception(args, text, message):
    e = errors.ActionError(*args)
    assert e.args == args
    assert str(e) == text
    assert e.message == message


def test_nothing_error_gives_back_its_value():
    sentinel = object()
    assert errors.NothingError(sentinel).get_nothing() is sentinel
    assert errors.NothingError("нет значения").get_nothing() == "нет значения"
    assert errors.NothingError().get_nothing() is None


def test_trigger_nothing_without_argument():
    with pytest.raises(errors.TriggerNothing) as info:
        raise errors.TriggerNothing
    assert info.value.args == ()


def test_pickle_and_copy_keep_the_message():
    for e in (errors.Status500("500"), errors.InstallError("сбой")):
        for clone in (pickle.loads(pickle.dumps(e)), copy.deepcopy(e)):
            assert type(clone) is type(e)
            assert clone.args == e.args and clone.message == e.message


def test_subclassable_from_python():
    class Mine(errors.BrowserError):
        pass
    with pytest.raises(errors.BrowserError):
        raise Mine("x")


class Tagged:
    """A cooperative mixin: it keeps its keyword and passes the rest on (the
    positional arguments are the exception's)."""
    def __init__(self, *args, tag=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.tag = tag


@pytest.mark.parametrize("name", ["Failed", "BrowserError", "InstallError", "NothingError"])
def test_a_mixin_after_an_error_class_is_initialised(name):
    cls = type("Mixed", (getattr(errors, name), Tagged), {})
    e = cls("сбой", tag="t")
    assert e.tag == "t" and e.args == ("сбой",) and e.message == "сбой"
    assert cls("x").tag is None


def test_a_mixin_before_an_error_class_is_initialised_once():
    calls = []

    class First:
        def __init__(self, *args, **kwargs):
            calls.append(args)
            super().__init__(*args, **kwargs)

    class Mixed(First, errors.Failed):
        pass
    e = Mixed("a", 1)
    assert calls == [("a", 1)] and e.args == ("a", 1) and e.message == "('a', 1)"


def test_keywords_are_refused_without_a_mixin_to_take_them():
    with pytest.raises(TypeError, match="takes no keyword arguments"):
        errors.Failed("x", tag="t")


IMPORT_FROM_A_MODULE_THAT_LACKS_IT = r"""
import sys, types
stand_in = types.ModuleType("errors")
stand_in.__file__ = "/nowhere/errors.py"
sys.modules["errors"] = stand_in
try:
    import parameter
except ImportError as e:
    print(type(e).__name__, e.name, e.path, "|", e)
"""


def test_a_missing_imported_name_is_an_import_error(run_python):
    done = run_python(IMPORT_FROM_A_MODULE_THAT_LACKS_IT)
    assert done.stdout.strip().startswith("ImportError errors /nowhere/errors.py | cannot import name '"), \
        done.stdout + done.stderr
    assert "' from 'errors' (/nowhere/errors.py)" in done.stdout
