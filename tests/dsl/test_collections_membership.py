"""`>` and `<` on ALL and ANY are containment checks: the sign points at the
container. A searched collection is tested element by element against every
container element, a searched text whole; another searched value is
compared by order."""
import pytest

import dsl
from support.collection_fakes import (OPS, FakeBrowser, command, meaning_cases,  # noqa: F401
                                      quick_waits, run_check)

pytestmark = pytest.mark.usefixtures("quick_waits")

CASES = [
    # values, op, right, ALL, ANY
    (["red apple", "apple pie"], "<", "apple", True, True),
    (["red apple", "apple pie", "pear"], "<", "apple", False, True),
    (["red apple", "green apple"], "<", ["apple", "red"], False, True),
    (["ab", "b"], ">", ["abc", "xb"], False, True),
    (["ab", "b"], ">", ["abc", "xbab"], True, True),
    (["a", "b"], ">", "abc", False, True),
    (["", ""], ">", "abc", True, True),
    (["red apple"], "<", "Apple", False, False),
    (["a", "b"], ">", {"ab": 0}, True, True),
    (["x"], "<", {"x": 0, "y": 1}, False, True),
    (["x", "y"], "<", ["x"], False, True),
    # nothing to test
    ([], "<", "x", True, False),
    ([], ">", ["a"], True, False),
    ([], ">", "abc", True, False),
    (["a"], ">", [], True, False),
    (["a"], "<", [], True, False),
]


@pytest.mark.parametrize("meaning, values, op, right, expected", meaning_cases(CASES))
def test_membership(meaning, values, op, right, expected):
    node, result = run_check(meaning, values, OPS[op], right)
    assert result is expected
    # Both values are kept as they were resolved, whatever the result.
    assert node._data1 == values and node._data2 == right


@pytest.mark.parametrize("meaning", ["all", "any"])
def test_written_in_reverse_means_the_same(meaning):
    cmd, browser = command(meaning, ["red apple", "apple pie"])
    node = "apple" > cmd
    assert (node._operator, node._arg1, node._arg2, node.is_left) == ("LT", cmd, "apple", True)
    assert node(browser) is True
    assert repr(node).endswith(" < 'apple'")
    assert ("apple" < cmd)._operator == "GT"


@pytest.mark.parametrize("values, op, right", [
    (["a"], ">", 5),        # a number as container cannot be iterated
    (["a"], "<", 5),        # a number searched: order of a list and a number
    (["1"], "<", ["1", 5]),  # a number tested against a text
])
def test_refused_values_end_the_check_at_once(values, op, right):
    cmd, browser = command("all", values, timeout=60)
    with pytest.raises(TypeError):
        OPS[op](cmd, right)(browser)
    assert browser.reads("li") == 1


def test_a_decided_result_skips_the_rest():
    # ANY holds at the first test, before the number is reached.
    node, result = run_check("any", ["1"], OPS["<"], ["1", 5])
    assert result is True


@pytest.mark.parametrize("meaning, expected", [("all", True), ("any", True)])
def test_an_indexed_number_is_compared_by_order(meaning, expected):
    cmd, browser = command(meaning, [7, 3])
    assert (cmd[0] > 5)(browser) is expected
    assert (cmd[1] > 5)(browser) is False


def test_an_indexed_text_against_a_number_is_refused():
    cmd, browser = command("all", ["7"])
    with pytest.raises(TypeError):
        (cmd[0] > 5)(browser)


def test_two_commands():
    browser = FakeBrowser(a=["b", "c"], b=["abc", "bcd"], c=["abc", "xyz"])
    assert (dsl.ALL("a") > dsl.ALL("b"))(browser) is True
    assert (dsl.ALL("a") > dsl.ALL("c"))(browser) is False
    assert (dsl.ANY("a") > dsl.ALL("c"))(browser) is True
