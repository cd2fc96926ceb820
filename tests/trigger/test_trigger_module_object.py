"""The trigger module reads its registry and collaborators at call time
through its own module object."""
import pytest

import errors
import trigger
from trigger import BaseTrigger, TriggerStr


def test_a_replaced_registry_is_the_one_used(monkeypatch):
    fresh = {}
    monkeypatch.setattr(trigger, "_TRIGGERS", fresh)

    class Replaced(BaseTrigger):
        pass
    assert fresh == {"replaced": Replaced}
    assert BaseTrigger.get_names() == ("replaced",)
    assert BaseTrigger.has_trigger("REPLACED") and type(BaseTrigger.get_trigger("replaced")) is Replaced
    assert list(TriggerStr.keys()) == ["replaced"]


def test_a_replaced_call_object_class_is_the_one_used(monkeypatch):
    made = []

    class Fake:
        def __init__(self, *args, **kwargs):
            made.append((args, kwargs))
    monkeypatch.setattr(trigger, "CallTriggerObject", Fake)
    t = BaseTrigger()
    assert isinstance(t.getCallObject("setup_test", 1, x=2), Fake)
    assert made == [((t, "setup_test", 1), {"x": 2})]


def test_a_failing_subclass_test_passes_out(monkeypatch):
    class Refusing(type):
        def __subclasscheck__(cls, sub):
            raise ZeroDivisionError("issubclass")
    monkeypatch.setattr(trigger, "BaseTrigger", Refusing("X", (), {}))
    with pytest.raises(ZeroDivisionError):
        BaseTrigger.has_trigger(int)


@pytest.mark.parametrize("name, call", [
    ("TriggerNothing", lambda: BaseTrigger().setup_test(None, "id", None, {})),
    ("TestConfigError", lambda: BaseTrigger.get_trigger("no such trigger here")),
    ("TestConfigError", lambda: BaseTrigger.get_trigger(3)),
], ids=["hook-not-implemented", "unknown-name", "wrong-kind"])
def test_errors_are_raised_through_the_bound_classes(monkeypatch, name, call):
    replaced = type("Replaced", (getattr(errors, name),), {})
    monkeypatch.setattr(trigger, name, replaced)
    with pytest.raises(replaced):
        call()
