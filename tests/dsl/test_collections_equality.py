"""`==` and `!=` on ALL and ANY: the right value's shape picks the rule (a set
against the set of values, a list, tuple or dict pair by pair, anything else
against every value); ALL needs every test to pass, ANY one."""
import pytest

import dsl
from support.collection_fakes import OPS, command, meaning_cases, quick_waits, run_check  # noqa: F401

pytestmark = pytest.mark.usefixtures("quick_waits")

CASES = [
    # values, op, right, ALL, ANY
    (["x", "x"], "==", "x", True, True),
    (["x", "y"], "==", "x", False, True),
    (["x", "y"], "!=", "x", False, True),
    (["y", "z"], "!=", "x", True, True),
    (["b", "a"], "==", ["a", "b"], False, False),
    (["a", "c"], "==", ["a", "b"], False, True),
    (["a"], "==", ["a", "b"], False, False),
    (["a", "c"], "!=", ["a", "b"], False, True),
    (["a"], "!=", ["a", "b"], True, True),
    (["a", "b", "a"], "==", {"a", "b"}, True, True),
    (["a"], "==", {"a", "b"}, False, False),
    (["a"], "!=", frozenset({"a", "b"}), True, True),
    (["a", "b"], "==", ("a", "b"), True, True),
    (["a", "b"], "==", {"a": 1, "b": 2}, True, True),
    (["5"], "==", 5, False, False),
    (["5"], "!=", 5, True, True),
    # no values
    ([], "==", "x", True, False),
    ([], "!=", "x", True, False),
    ([], "==", [], True, False),
    ([], "!=", [], True, False),
    ([], "==", ["a"], False, False),
    ([], "!=", ["a"], True, True),
    ([], "==", set(), True, True),
    ([], "!=", set(), False, False),
    ([], "!=", {"a"}, True, True),
]


@pytest.mark.parametrize("meaning, values, op, right, expected", meaning_cases(CASES))
def test_equality(meaning, values, op, right, expected):
    node, result = run_check(meaning, values, OPS[op], right)
    assert result is expected
    assert node._data1 == values
    assert node._data2 == (list(right) if isinstance(right, tuple) else right)


@pytest.mark.parametrize("meaning", ["all", "any"])
def test_plain_value_on_the_left_builds_the_same_node(meaning):
    cmd, browser = command(meaning, ["x", "x"])
    for node, code in (("x" == cmd, "EQ"), ("x" != cmd, "NE")):
        assert node._operator == code and node._arg1 is cmd and node._arg2 == "x"
        assert node.is_left is True
    assert ("x" == cmd)(browser) is True
    assert ("x" != cmd)(browser) is False


def test_two_commands_are_paired_by_position():
    from support.collection_fakes import FakeBrowser
    browser = FakeBrowser(a=["1", "2"], b=["1", "2"], c=["2", "1"])
    assert (dsl.ALL("a") == dsl.ALL("b"))(browser) is True
    assert (dsl.ALL("a") == dsl.ALL("c"))(browser) is False
    assert (dsl.ANY("a") == dsl.ALL("c"))(browser) is False


def test_unhashable_values_against_a_set_fail_at_once():
    node = dsl.LazyAll([["a"], ["b"]]) == {"a"}
    with pytest.raises(TypeError):
        node(None)


@pytest.mark.parametrize("meaning", [dsl.LazyAll, dsl.LazyAny])
@pytest.mark.parametrize("value, op, right, expected", [
    ("aa", "==", "a", False),
    ("aa", "==", "aa", True),
    ("aa", "!=", "aa", False),
    ("aa", "!=", "a", True),
    (5, "==", 5, True),
    (5, "!=", 5, False),
    ("5", "==", 5, False),
    ("ab", "==", ["a", "b"], False),
    ("ab", "==", {"a", "b"}, False),
])
def test_a_single_value_on_the_left_is_compared_whole(meaning, value, op, right, expected):
    # What indexing a collection gives: one value, never its characters.
    assert OPS[op](meaning(value), right)(None) is expected


@pytest.mark.parametrize("meaning", [dsl.LazyAll, dsl.LazyAny])
def test_a_single_value_on_the_left_is_matched_whole(meaning):
    assert (meaning("red apple") @ r"red \w+$")(None) is True
    assert (meaning("red apple") @ r"apple")(None) is False
