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
