"""The commands ALL and ANY against a stand-in browser: what they read, how
missing values and blanks are handled, and what they answer as commands."""
import copy

import pytest

import dsl
import errors
import grammel
from support.collection_fakes import FakeBrowser, quick_waits  # noqa: F401


@pytest.mark.parametrize("name, mro", [
    ("ALL", ["ALL", "LazyAll", "WebDSL", "BaseDsl", "Lazy", "object"]),
    ("ANY", ["ANY", "LazyAny", "WebDSL", "BaseDsl", "Lazy", "object"]),
    ("ExpAll", ["ExpAll", "Expression", "LazyAll", "Lazy", "object"]),
    ("ExpAny", ["ExpAny", "Expression", "LazyAny", "Lazy", "object"]),
])
def test_class_order(name, mro):
    cls = getattr(dsl, name)
    assert [c.__name__ for c in cls.__mro__] == mro
    assert cls.__module__ == "dsl"


def test_exported_names():
    assert {"ALL", "ANY"} <= set(dsl.__all__)
    assert not {"LazyAll", "LazyAny", "ExpAll", "ExpAny"} & set(dsl.__all__)


def test_commands_and_wrappers_are_unhashable_nodes_are_not():
    for value in (dsl.ALL("x"), dsl.ANY("x"), dsl.LazyAll(1), dsl.LazyAny(1)):
        with pytest.raises(TypeError):
            hash(value)
    hash(dsl.ALL("x") == 1)


def test_construction():
    cmd = dsl.ALL("li")
    assert (cmd._data, cmd._selector, cmd._properties, cmd._displayed, cmd._strip,
            cmd._wait_timeout) == ([], "li", "", False, True, 0.0)
    assert cmd.timeout() == 0.0 and cmd.get_data() == []
    assert dsl.ANY("li", timeout=5).timeout() == 5.0
    assert dsl.ANY("li", "value", True, False, "2.5").timeout() == 2.5
    assert dsl.ALL("li").debug_data() == [("Селектор", "li"), ("Свойство", ""),
                                          ("Визуальный элемент", False), ("strip", True)]
    assert bool(dsl.ALL("li")) is True


@pytest.mark.parametrize("args, kwargs, error", [
    ((), {}, TypeError),
    (("a", "b", False, True, 0, 1), {}, TypeError),
    (("a",), {"timeout": "soon"}, ValueError),
    (("a",), {"timeout": None}, TypeError),
])
def test_bad_construction(args, kwargs, error):
    with pytest.raises(error):
        dsl.ALL(*args, **kwargs)


def test_a_missing_selector_is_named():
    with pytest.raises(TypeError, match="ANY.__init__.. missing 1 required positional argument: 'selector'"):
        dsl.ANY(timeout=1)


def test_a_call_reads_every_element_and_strips_texts():
    browser = FakeBrowser(li=[" one ", "two\n", 3, True])
    cmd = dsl.ALL("li", "textContent", timeout=2)
    assert cmd(browser) is None
    assert cmd.get_data() == ["one", "two", 3, True]
    assert browser.calls == [("li", "textContent", False, 2.0)]
    assert repr(cmd) == "['one', 'two', 3, True]"
    kept = dsl.ANY("li", strip=False)
    kept(browser)
    assert kept.get_data() == [" one ", "two\n", 3, True]


def test_all_fails_on_a_missing_value():
    browser = FakeBrowser(li=[" a ", None])
    cmd = dsl.ALL("li")
    with pytest.raises(errors.Failed) as caught:
        cmd(browser)
    assert str(caught.value) == "Свойства не всех элементов доступны!"
    assert cmd.get_data() == [" a ", None]
    assert repr(cmd) == "[' a ', None]"


@pytest.mark.parametrize("values, kept", [([" a ", None, "b"], ["a", "b"]), ([None, None], [])])
def test_any_drops_missing_values(values, kept):
    cmd = dsl.ANY("li")
    cmd(FakeBrowser(li=values))
    assert cmd.get_data() == kept


@pytest.mark.parametrize("cls", [dsl.ALL, dsl.ANY])
def test_a_false_selector_reads_nothing(cls):
    cmd = cls("")
    cmd(FakeBrowser())
    assert cmd.get_data() == []


def test_errors_of_the_read_pass_through():
    class Broken(FakeBrowser):
        def elements_properti(self, *args, **kwargs):
            raise errors.SelectorError("no such")

    cmd = dsl.ALL("li")
    cmd(FakeBrowser(li=["a"]))
    with pytest.raises(errors.SelectorError):
        cmd(Broken())
    assert cmd.get_data() == ["a"]


def test_lazy_arguments_are_resolved_at_the_first_call():
    class Counted(grammel.Lazy):
        calls = 0

        def __call__(self, browser):
            Counted.calls += 1
            return "li"

    browser = FakeBrowser(li=["a"])
    cmd = dsl.ANY(Counted())
    cmd(browser)
    cmd(browser)
    assert Counted.calls == 1 and cmd._selector == "li"
    assert cmd.debug_data()[0] == ("Селектор", "li")


@pytest.mark.parametrize("cmd, form", [
    (dsl.ALL("li"), "ALL('li')"),
    (dsl.ANY(["a", "b"], "value", True, False, 3), "ANY(['a', 'b'], 'value')"),
])
def test_printable_form(cmd, form):
    assert repr(cmd) == form
    # A call that read no value keeps the command form.
    cmd(Empty())
    assert repr(cmd) == form


class Empty(FakeBrowser):
    def elements_properti(self, *args, **kwargs):
        return []


@pytest.mark.parametrize("cmd, weight", [
    (dsl.ALL("li"), 2),
    (dsl.ALL(["a", "b"]), 4),
    (dsl.ANY("li", timeout=4), 4),     # 4.0
    (dsl.ANY("li", timeout=0.5), 1),   # 0.5, rounded up
    (dsl.ALL(["a", "b"], timeout=3), 6),
])
def test_weight(cmd, weight):
    assert len(cmd) == weight


def test_copies_are_independent():
    cmd = dsl.ALL("li")
    twin = copy.deepcopy(cmd)
    twin(FakeBrowser(li=["a"]))
    assert type(twin) is dsl.ALL and twin.get_data() == ["a"] and cmd.get_data() == []
