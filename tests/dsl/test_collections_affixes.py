"""`>=` and `<=` on ALL and ANY: beginnings and endings of texts, case
ignored. A right text is sought in each value; a right collection is
searched for each value (every pair); any other right value is compared by
order with each value."""
import pytest

import dsl
from support.collection_fakes import OPS, command, meaning_cases, quick_waits, run_check  # noqa: F401

pytestmark = pytest.mark.usefixtures("quick_waits")

CASES = [
    # values, op, right, ALL, ANY
    (["Applet", "apple", "Banana"], ">=", "APP", False, True),
    (["Applet", "apple"], ">=", "APP", True, True),
    (["report.PDF", "notes.txt"], "<=", ".pdf", False, True),
    (["abc"], ">=", "ab", True, True),
    (["abc"], ">=", ["ab"], False, False),
    (["abc"], ">=", ["abcd"], True, True),
    (["ab", "a"], ">=", ["abc", "xbc"], False, True),
    (["c", "bc"], "<=", ["abc"], True, True),
    (["ab"], ">=", {"abc": 0}, True, True),
    ([10, 100, 7], ">=", "10", False, True),
    ([3, 5, 8], ">=", 5, False, True),
    ([3, 5, 8], "<=", 5, False, True),
    ([5, 8], ">=", 5, True, True),
    (["x", ""], ">=", "", True, True),
    (["x", ""], "<=", "", True, True),
    (["Hello"], ">=", "HE", True, True),
    (["abc"], "<=", ["xabc", "ABC"], True, True),
    (["b"], ">=", [10], False, False),
    (["1"], ">=", [10], True, True),
    (["🕇x"], ">=", "🕇", True, True),
    ([], ">=", "a", True, False),
    ([], "<=", ["a"], True, False),
    ([], ">=", 5, True, False),
    (["a"], ">=", [], True, False),
]


@pytest.mark.parametrize("meaning, values, op, right, expected", meaning_cases(CASES))
def test_affixes(meaning, values, op, right, expected):
    node, result = run_check(meaning, values, OPS[op], right)
    assert result is expected
    assert node._data1 == values and node._data2 == right


def test_a_text_value_is_searched_by_characters():
    assert (dsl.LazyAll("abc") >= "a")(None) is False
    assert (dsl.LazyAny("abc") >= "a")(None) is True


@pytest.mark.parametrize("meaning", ["all", "any"])
def test_plain_value_on_the_left_swaps_the_opcode(meaning):
    cmd, browser = command(meaning, ["file.txt", "b.TXT"])
    node = ".txt" >= cmd
    assert (node._operator, node.is_left) == ("LE", True)
    assert node(browser) is True
    assert ("fi" <= cmd)._operator == "GE"


def test_none_is_matched_by_its_text():
    assert (dsl.LazyAll([None]) >= "no")(None) is True


@pytest.mark.parametrize("values, right", [
    ([5], [10]),       # a number has no length to cut by
    (["a"], 5),        # a text and a number have no order
    ([None], 5),       # nor has None
])
def test_refused_values(values, right):
    with pytest.raises(TypeError):
        (dsl.LazyAll(values) >= right)(None)


def test_no_right_element_raises_nothing():
    assert (dsl.LazyAll(5) >= [])(None) is True
    with pytest.raises(TypeError):
        (dsl.LazyAll(5) >= "a")(None)
