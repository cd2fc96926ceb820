"""Trigger classes register themselves when defined; a trigger is resolved from
a name, a class or an instance; TRIGGER accepts registered names only."""
import itertools

import pytest

import errors
import trigger
from parameter import CONFIG
from trigger import BaseTrigger, MetaTrigger, TriggerStr

_serial = itertools.count()


def unique(prefix="Trig"):
    return "%s%d_%d" % (prefix, id(_serial), next(_serial))


def make(name, *bases):
    return MetaTrigger(name, bases or (BaseTrigger,), {})


def test_star_import_gives_only_the_base():
    ns = {}
    exec("from trigger import *", ns)
    assert [k for k in ns if k != "__builtins__"] == ["BaseTrigger"]
    assert trigger.__all__ == ("BaseTrigger",)


def test_classes_register_in_order_under_lower_stripped_keys():
    first, second = unique("Alpha"), unique("Beta")
    a = make("  " + first + " ")
    class_statement = {}
    exec("class %s(BaseTrigger):\n    pass" % second, {"BaseTrigger": BaseTrigger}, class_statement)
    b = class_statement[second]
    names = BaseTrigger.get_names()
    assert names[-2:] == (first.lower(), second.lower())
    assert trigger._TRIGGERS[first.lower()] is a and trigger._TRIGGERS[second.lower()] is b
    # The class is created under its key; the qualified name keeps the statement's.
    assert b.__name__ == second.lower() and b.__qualname__ == second
    assert repr(b) == str(b) == second.lower()
    assert repr(b()) == str(b()) == second.lower()
    assert b().__name__ == second.lower()
    assert type(b) is MetaTrigger


def test_duplicate_key_refused_and_first_class_kept():
    name = unique("Dup")
    first = make(name)
    with pytest.raises(ValueError) as info:
        make(name.upper() + " ")
    assert str(info.value) == "Триггер с именем %s уже существует" % name.lower()
    assert trigger._TRIGGERS[name.lower()] is first


def test_base_names_never_registered():
    before = BaseTrigger.get_names()
    class Basetrigger(BaseTrigger):
        pass
    class TRIGGERSTR(BaseTrigger):
        pass
    assert BaseTrigger.get_names() == before
    for key in ("basetrigger", "triggerstr"):
        assert key not in trigger._TRIGGERS
        assert not BaseTrigger.has_trigger(key)
    assert BaseTrigger.__name__ == "basetrigger" and TriggerStr.__name__ == "triggerstr"


def test_get_names_is_a_snapshot_and_keys_a_live_view():
    keys = TriggerStr.keys()
    names = BaseTrigger.get_names()
    name = unique("Live")
    make(name)
    assert name.lower() in keys and name.lower() not in names
    assert isinstance(names, tuple)


@pytest.mark.parametrize("value", ["", TriggerStr(""), None, 0, []])
def test_false_values_give_a_plain_base_trigger(value):
    got = BaseTrigger.get_trigger(value)
    assert type(got) is BaseTrigger
    with pytest.raises(errors.TriggerNothing):
        got.setup_test(None, "id", None, {})


def test_get_trigger_by_name_class_and_instance():
    name = unique("MixedCase")
    cls = make(name)
    for spelled in (name, " %s  " % name.upper(), TriggerStr(name.lower())):
        assert BaseTrigger.has_trigger(spelled)
        got = BaseTrigger.get_trigger(spelled)
        assert type(got) is cls
    inst = cls()
    assert BaseTrigger.get_trigger(inst) is inst
    made = BaseTrigger.get_trigger(cls)
    assert type(made) is cls and made is not BaseTrigger.get_trigger(cls)
    assert BaseTrigger.has_trigger(cls) and BaseTrigger.has_trigger(BaseTrigger)
    assert BaseTrigger.has_trigger(None) and BaseTrigger.has_trigger("")


def test_unknown_names_and_wrong_kinds():
    with pytest.raises(errors.TestConfigError) as info:
        BaseTrigger.get_trigger(" NoSuch ")
    assert str(info.value) == ("Модуль триггера  NoSuch  не обнаружен. Проверь каталог расширений "
                               + str(CONFIG.EXT_DIR_PATH))
    with pytest.raises(errors.TestConfigError) as info:
        BaseTrigger.get_trigger(True)
    assert str(info.value) == "Неверный тип триггера - True"
    assert not BaseTrigger.has_trigger("   ")
    with pytest.raises(errors.TestConfigError):
        BaseTrigger.get_trigger("   ")
    with pytest.raises(TypeError):
        BaseTrigger.has_trigger(BaseTrigger())


def test_key_error_of_the_constructor_reads_as_not_found():
    name = unique("Broken")

    def boom(self):
        raise KeyError("x")
    MetaTrigger(name, (BaseTrigger,), {"__init__": boom})
    with pytest.raises(errors.TestConfigError):
        BaseTrigger.get_trigger(name)

    other = unique("Other")

    def fails(self):
        raise RuntimeError("own")
    MetaTrigger(other, (BaseTrigger,), {"__init__": fails})
    with pytest.raises(RuntimeError):
        BaseTrigger.get_trigger(other)


def test_trigger_str_is_a_text_and_a_trigger():
    t = TriggerStr("Abc")
    assert t == "Abc" and hash(t) == hash("Abc") and repr(t) == "'Abc'" and str(t) == "Abc"
    assert isinstance(t, BaseTrigger) and isinstance(t, str)
    assert not TriggerStr("")
    assert TriggerStr(5) == "5"
    with pytest.raises(TypeError):
        TriggerStr()


def test_metaclass_operations_are_not_on_instances():
    assert not hasattr(BaseTrigger(), "get_trigger")
    assert not hasattr(BaseTrigger(), "has_trigger")


def test_trigger_item_accepts_empty_and_registered_names_only():
    name = unique("MyTrigger")
    cls = make(name)
    try:
        assert CONFIG.TRIGGER == ""
        CONFIG.TRIGGER = name + " "
        assert CONFIG.TRIGGER == name + " " and type(CONFIG.TRIGGER) is TriggerStr
        assert type(BaseTrigger.get_trigger(CONFIG.TRIGGER)) is cls
        with pytest.raises(errors.ParameterError) as info:
            CONFIG.TRIGGER = "never-registered"
        assert "Доступные значения: " in str(info.value)
        assert name.lower() in str(info.value)
        assert CONFIG.TRIGGER == name + " "
        CONFIG.TRIGGER = ""
        assert type(BaseTrigger.get_trigger(CONFIG.TRIGGER)) is BaseTrigger
    finally:
        CONFIG.TRIGGER = ""


def test_trigger_defined_in_an_imported_file_registers(tmp_path, monkeypatch):
    name = unique("FileTrigger")
    (tmp_path / "my_ext.py").write_text(
        "from trigger import BaseTrigger\n"
        "class %s(BaseTrigger):\n"
        "    def setup_test(self, browser, test_id, test_scope, test_args):\n"
        "        return 'ran'\n" % name)
    monkeypatch.syspath_prepend(str(tmp_path))
    import my_ext
    try:
        CONFIG.TRIGGER = name
        got = BaseTrigger.get_trigger(CONFIG.TRIGGER)
        assert type(got) is getattr(my_ext, name)
        assert got.setup_test(None, "u", None, {}) == "ran"
    finally:
        CONFIG.TRIGGER = ""
