"""Data helpers: collection test, arity, fold, defaults unpacking, guarded
conversion and joining."""
import collections
import functools
import operator

import pytest

import toolkin


def gen(*items):
    yield from items


@pytest.mark.parametrize("data, expected", [
    ([], True), ((), True), (set(), True), (frozenset(), True),
    (collections.namedtuple("P", "x")(1), True),
    ({}, False), ("ab", False), (range(3), False), (gen(), False), (None, False),
    ({}.keys(), False), (b"ab", False), (5, False),
])
def test_is_collect(data, expected):
    assert toolkin.is_collect(data) is expected


class Thing:
    def meth(self, x):
        pass

    @classmethod
    def cm(cls, a, b):
        pass


def f(a, b=1, *rest, k, **kw):
    pass


@pytest.mark.parametrize("call, arity", [
    (lambda: 0, 0), (f, 2), (Thing().meth, 2), (Thing.cm, 3), (Thing.meth, 2),
])
def test_get_arity(call, arity):
    assert toolkin.get_arity(call) == arity


@pytest.mark.parametrize("call", [len, toolkin.concat, Thing, Thing(), functools.partial(f, 1)])
def test_get_arity_refuses_others_with_the_object_as_argument(call):
    with pytest.raises(TypeError) as info:
        toolkin.get_arity(call)
    assert info.value.args == (call,)


def test_reduce():
    empty = []
    assert toolkin.reduce(operator.add, empty) is empty
    assert toolkin.reduce(operator.add, [], 5) == 5
    assert toolkin.reduce(operator.add, [1, 2, 3]) == 6
    assert toolkin.reduce(operator.add, [1, 2, 3], 10) == 16
    assert toolkin.reduce(operator.add, [[1], [2]], []) == [1, 2]
    assert toolkin.reduce(operator.add, None) is None
    assert toolkin.reduce(operator.add, 0, 7) == 7
    assert toolkin.reduce(operator.add, [9]) == 9
    assert toolkin.reduce(call=operator.add, data=iter([]), init=1) == 1
    with pytest.raises(TypeError):
        toolkin.reduce(operator.add, iter([]))
    with pytest.raises(ZeroDivisionError):
        toolkin.reduce(operator.truediv, [1, 0])


@pytest.mark.parametrize("data, structure, expected", [
    ([], (0, 0, None), (0, 0, None)),
    ([1], (0, 0, None), (1, 0, None)),
    ([1, 3, 10, 20, 100500], (0, 0, None), (1, 3, 10)),
    ([None], (5,), (None,)),
    ("ab", (0, 0, 0), ("a", "b", 0)),
    (None, (), ()),
    ({0: "x"}, iter([1, 2]), ("x", 2)),
])
def test_pzUnpack(data, structure, expected):
    assert toolkin.pzUnpack(data, structure) == expected


@pytest.mark.parametrize("data, structure, error", [
    (None, (1,), TypeError), ({1}, (1,), TypeError), ({1: 2}, (1,), KeyError),
])
def test_pzUnpack_errors(data, structure, error):
    with pytest.raises(error):
        toolkin.pzUnpack(data, structure)


@pytest.mark.parametrize("value, expected", [("7", 7), (None, 0), (2.9, 2)])
def test_typOrPz(value, expected):
    assert toolkin.typOrPz(int, value, 0) == expected


def test_typOrPz_passes_other_errors():
    with pytest.raises(ValueError):
        toolkin.typOrPz(int, "x", 0)

    class Sub(TypeError):
        pass

    def raiser(v):
        raise Sub(v)
    assert toolkin.typOrPz(raiser, 1, "pz") == "pz"


@pytest.mark.parametrize("s, expected", [
    ([(1, 2, 3), (4, 5)], (1, 2, 3, 4, 5)),
    ([[1], [2, 3]], [1, 2, 3]),
    (["ab", "cd"], "abcd"),
    ([(1,), [2]], (1, 2)),
    ([[1], (2,)], [1, 2]),
    ([1, 2, 3], 6),
    (((1, (2, 3)), (4,)), (1, (2, 3), 4)),
    ({"a": 1, "b": 2}, ("a", 1, "b", 2)),
    ("abc", "abc"),
])
def test_concat(s, expected):
    result = toolkin.concat(s)
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize("s", [(), "", None, [], 0])
def test_concat_false_values_come_back_as_they_are(s):
    assert toolkin.concat(s) is s


def test_concat_of_an_iterator():
    g = gen((1, 2), (3,))
    result = toolkin.concat(g)
    assert list(g) == []
    assert list(result) == [1, 2, 3]
    assert list(toolkin.concat(iter([]))) == []
    with pytest.raises(TypeError):
        toolkin.concat(iter([5]))


@pytest.mark.parametrize("s, error", [
    ({1, 2}, TypeError), (5, TypeError), ([[1], 5], TypeError), ([object()], TypeError),
    ([0, "x"], ValueError),
])
def test_concat_errors(s, error):
    with pytest.raises(error):
        toolkin.concat(s)
