"""`>>` and `<<` on ALL and ANY: case-blind substring checks, the arrows
pointing at the container. A collection container is searched element by
element for the other side's whole text; a text container for each element
of the other side; any other container falls back to the shift operators."""
import pytest

import dsl
from support.collection_fakes import OPS, command, meaning_cases, quick_waits, run_check  # noqa: F401

pytestmark = pytest.mark.usefixtures("quick_waits")

# The command on the left: values, op, right, ALL, ANY.
CASES = [
    (["RED", "Green"], ">>", "red, green or blue", True, True),
    (["RED", "Grey"], ">>", "red, green or blue", False, True),
    ([4, 8], ">>", 2, True, True),
    ([1, 8], ">>", 2, False, True),
    (["Apple pie", "green APPLE"], "<<", "apple", True, True),
    (["Apple pie", "pear"], "<<", "Apple", False, True),
    (["Page 1 of 15"], "<<", 15, True, True),
    (["ПРИВЕТ мир"], "<<", "привет", True, True),
    (["a"], ">>", ["a"], False, False),       # a whole collection is one text
    (["a"], ">>", [], True, False),
    ([], "<<", "x", True, False),
    ([], ">>", "abc", True, False),
]

# The command on the right: left, op, values, ALL, ANY.
REVERSED = [
    ("Apple", ">>", ["Green APPLE", "apple pie"], True, True),
    ("Apple", ">>", ["Green APPLE", "apple pie", "Pear"], False, True),
    ("Apple pie, pear", "<<", ["apple", "PEAR"], True, True),
    ("Apple pie, pear", "<<", ["apple", "plum"], False, True),
    (3, "<<", [0, 1], False, True),
    (3, "<<", [1, 2], True, True),
    (15, ">>", ["Page 1 of 15"], True, True),
    (None, ">>", ["none here", "on"], False, True),
    (True, ">>", ["TRUE"], True, True),
    ("dog", ">>", [], True, False),
]


@pytest.mark.parametrize("meaning, values, op, right, expected", meaning_cases(CASES))
def test_command_on_the_left(meaning, values, op, right, expected):
    node, result = run_check(meaning, values, OPS[op], right)
    assert result is expected


@pytest.mark.parametrize("meaning, left, op, values, expected", meaning_cases(REVERSED))
def test_command_on_the_right(meaning, left, op, values, expected):
    cmd, browser = command(meaning, values)
    node = OPS[op](left, cmd)
    assert node.is_left is False and node._arg1 is cmd
    assert node(browser) is expected


def test_the_lowered_container_is_kept_for_the_report():
    cmd, browser = command("all", ["Green APPLE", "Apple pie"])
    node = "Apple" >> cmd
    assert node(browser) is True
    assert node._data1 == "Apple" and node._data2 == ["green apple", "apple pie"]
    node = cmd << "APPLE"
    assert node(browser) is True
    assert node._data1 == ["green apple", "apple pie"] and node._data2 == "APPLE"


def test_a_text_on_the_searched_side_goes_by_characters():
    assert (dsl.LazyAll("dog") >> "GOD")(None) is True
    assert (dsl.LazyAll("dog") >> "GOAT")(None) is False


def test_a_dictionary_container_is_searched_by_keys():
    assert (dsl.LazyAll("k") >> {"K1": "zzz"})(None) is True
    assert (dsl.LazyAll("z") >> {"K1": "zzz"})(None) is False


def test_none_in_a_collection_container_reads_as_its_text():
    assert (dsl.LazyAny([None, "x"]) << "on")(None) is True


@pytest.mark.parametrize("build", [
    lambda cmd: cmd >> 5,       # a text shifted by a number
    lambda cmd: 5 << cmd,
])
def test_refused_values_end_the_check_at_once(build):
    cmd, browser = command("all", ["a"], timeout=60)
    with pytest.raises(TypeError):
        build(cmd)(browser)
    assert browser.reads("li") == 1
