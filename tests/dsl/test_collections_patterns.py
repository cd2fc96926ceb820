"""`@`, `&` and `|` on ALL and ANY, element by element: a collection on the
right pairs every value with every right element, anything else is taken
whole against each value; `@` matches from the first character."""
import re

import pytest

import dsl
from support.collection_fakes import (OPS, FakeBrowser, command, meaning_cases,  # noqa: F401
                                      quick_waits, run_check)

pytestmark = pytest.mark.usefixtures("quick_waits")

CASES = [
    # values, op, right, ALL, ANY
    (["abc", "abd"], "@", "ab", True, True),
    (["abc", "cab"], "@", "ab", False, True),
    (["cab", "xab"], "@", "ab", False, False),
    (["ab", "ba"], "@", ["a", "b"], False, True),
    (["ab", "a"], "@", ["a", "a."], False, True),
    (["ab", "ac"], "@", ["a", "a."], True, True),
    (["ab"], "@", {"a": 0}, True, True),
    (["ab"], "@", re.compile("A", re.I), True, True),
    (["abc"], "@", "ab$", False, False),
    ([], "@", "(", True, False),
    (["x"], "@", [], True, False),
    ([True, True], "&", [True, False], False, True),
    ([True, False], "|", [True, True], True, True),
    ([True, False], "|", [False, True], False, True),
    (["a", ""], "&", False, False, False),
    (["a", ""], "&", True, False, True),
    (["a", ""], "|", True, True, True),
    (["a", ""], "|", False, False, True),
    ([True], "|", [], True, False),
    ([], "&", None, True, False),
]


@pytest.mark.parametrize("meaning, values, op, right, expected", meaning_cases(CASES))
def test_patterns_and_logic(meaning, values, op, right, expected):
    node, result = run_check(meaning, values, OPS[op], right)
    assert result is expected
    assert node._data1 == values


@pytest.mark.parametrize("meaning, values, expected", [
    ("all", ["1", 5], TypeError),   # the number is reached
    ("all", ["x", 5], False),       # decided before the number
    ("any", ["1", 5], True),
])
def test_a_value_that_is_no_text(meaning, values, expected):
    if expected is TypeError:
        with pytest.raises(TypeError):
            run_check(meaning, values, OPS["@"], "[0-9]")
    else:
        assert run_check(meaning, values, OPS["@"], "[0-9]")[1] is expected


def test_no_reflected_pattern_match():
    cmd, _ = command("all", ["a"])
    with pytest.raises(TypeError):
        "a" @ cmd


def test_a_plain_value_on_the_left_of_and():
    cmd, browser = command("all", ["x"], timeout=60)
    node = True & cmd
    assert (node._operator, node.is_left) == ("AND", False)
    with pytest.raises(TypeError):
        node(browser)
    # A text on the left is taken by its characters.
    assert ("ab" & cmd)(browser) is True


def test_nested_checks():
    browser = FakeBrowser(a=["ab", "ac"], b=["1", "x"])
    nested = dsl.ALL("a") @ "a"
    assert (dsl.ALL("b") & nested)(browser) is True
    # Two checks joined: each side is a check, not values taken one by one.
    assert ((dsl.ALL("a") @ "a") & (dsl.ANY("b") @ "1"))(browser) is True
    assert ((dsl.ALL("a") @ "x") | (dsl.ALL("a") @ "a"))(browser) is True


def test_the_meaning_follows_the_operand_whose_method_runs():
    browser = FakeBrowser(a=[True, False], b=[True])
    node = dsl.ALL("a") & dsl.ANY("b")
    assert type(node) is dsl.ExpAll and node(browser) is False
    node = dsl.ANY("a") & dsl.ALL("b")
    assert type(node) is dsl.ExpAny and node(browser) is True


def test_an_invalid_pattern_raises_the_pattern_error():
    with pytest.raises(re.error):
        run_check("all", ["a"], OPS["@"], "(")


def test_patterns_go_through_the_modules_bound_re(monkeypatch):
    asked = []

    class Re:
        def __getattr__(self, name):
            return getattr(re, name)

        def match(self, pattern, text):
            asked.append((pattern, text))
            return re.match(pattern, text)
    monkeypatch.setattr(dsl, "re", Re())
    assert run_check("all", ["abc"], OPS["@"], "ab")[1] is True
    assert asked == [("ab", "abc")]
