"""Arithmetic, indexing, rounding and negation on ALL and ANY: computed values
come back wrapped in a lazy value of the command's own meaning, so further
checks keep it; `~` is a check."""
import math
import operator

import pytest

import dsl
from support.collection_fakes import FakeBrowser, command, quick_waits  # noqa: F401

pytestmark = pytest.mark.usefixtures("quick_waits")

ONE_TWO = ["1", "2"]

CASES = [
    # build, values, result
    (lambda c: c + "%", ONE_TWO, ["1%", "2%"]),
    (lambda c: c + 1, ONE_TWO, ["11", "21"]),
    (lambda c: c * 2, ONE_TWO, ["11", "22"]),
    (lambda c: c - ["1"], ONE_TWO, ["2"]),
    (lambda c: c - {"1": 0}, ["1", "2", "1"], ["2"]),
    (lambda c: c + {"1": 0}, ONE_TWO, ["1", "2", "1"]),
    (lambda c: "ab" + c, ONE_TWO, ["a", "b", "1", "2"]),
    (lambda c: "x" + c, ONE_TWO, ["x", "1", "2"]),
    (lambda c: c[0], ONE_TWO, "1"),
    (lambda c: c[-1], ONE_TWO, "2"),
    (lambda c: c[1:], ONE_TWO, ["2"]),
    (lambda c: round(c), ["2.5", "3.5", "-1.5", " 7 "], [2, 4, -2, 7]),
    (lambda c: round(c, 2), ["2.5"], [2]),
    (lambda c: math.floor(c), ["2.7"], [3]),
    (lambda c: math.trunc(c), ["-2.7"], [-3]),
    (lambda c: math.ceil(c), [2.2], [2]),
    (lambda c: round(c[0]), ["12"], [1, 2]),
    (lambda c: (c + "%")[0], ONE_TWO, "1%"),
    (lambda c: round(c)[0], ["1.6"], 2),
    (lambda c: c - 1, [5, 7], [4, 6]),
    (lambda c: c / 2, [5], [2.5]),
    (lambda c: c // 2, [5], [2]),
    (lambda c: c % 2, [5], [1]),
    (lambda c: c ** 2, [5], [25]),
    (lambda c: "ab" - c, ["a"], ["b"]),  # its characters not among the values
    (lambda c: c + [], [], []),
    (lambda c: round(c), [], []),
    (lambda c: c - [], [], []),
]


@pytest.mark.parametrize("meaning", ["all", "any"])
@pytest.mark.parametrize("build, values, expected", CASES)
def test_computed_values(meaning, build, values, expected):
    cmd, browser = command(meaning, values)
    result = build(cmd)(browser)
    assert type(result) is (dsl.LazyAll if meaning == "all" else dsl.LazyAny)
    assert result(browser) == expected


def test_two_commands_are_joined():
    browser = FakeBrowser(a=ONE_TWO, b=["3"])
    result = (dsl.ALL("a") + dsl.ANY("b"))(browser)
    assert type(result) is dsl.LazyAll and result(None) == ["1", "2", "3"]


@pytest.mark.parametrize("build, error", [
    (lambda c: c - 1, TypeError),         # a text minus a number
    (lambda c: 5 + c, TypeError),         # the number 5 is not iterated
    (lambda c: 10 - c, TypeError),
    (lambda c: c / 0, TypeError),
    (lambda c: c[5], IndexError),
    (lambda c: c["k"], TypeError),
    (lambda c: round(c), ValueError),
])
def test_refused_computations(build, error):
    cmd, browser = command("all", ["a"])
    with pytest.raises(error):
        build(cmd)(browser)


@pytest.mark.parametrize("right", [[2], {"k": 0}, ([1, 2],)])
def test_a_collection_factor_is_the_error_itself(right):
    cmd, browser = command("all", ONE_TWO)
    with pytest.raises(TypeError) as caught:
        (cmd * right)(browser)
    resolved = [[1, 2]] if isinstance(right, tuple) else right
    assert caught.value.args == (resolved,)


def test_division_by_zero():
    cmd, browser = command("all", [1])
    with pytest.raises(ZeroDivisionError):
        (cmd % 0)(browser)


def test_three_argument_pow_and_unary_operators_are_refused():
    cmd, _ = command("all", [1])
    for call in (lambda: pow(cmd, 2, 3), lambda: -cmd, lambda: abs(cmd), lambda: divmod(cmd, 2)):
        with pytest.raises(TypeError):
            call()


def test_checks_on_computed_values_keep_their_meaning():
    browser = FakeBrowser(li=["2.6", "3.4"])
    assert (round(dsl.ALL("li")) == 3)(browser) is True
    browser = FakeBrowser(li=["2.6", "4.4"])
    assert (round(dsl.ALL("li")) == 3)(browser) is False
    assert (round(dsl.ANY("li")) == 3)(browser) is True
    browser = FakeBrowser(li=["1", "2"])
    assert ((dsl.ALL("li") + "%") >> "1%, 2%, 3%")(browser) is True


NEGATIONS = [
    # values, ALL, ANY
    ([], True, False),
    (["", ""], True, True),
    (["", "x"], False, True),
    (["x", "y"], False, False),
    ([0, False], True, True),
]


@pytest.mark.parametrize("values, all_result, any_result", NEGATIONS)
def test_negation(values, all_result, any_result):
    for meaning, expected in (("all", all_result), ("any", any_result)):
        cmd, browser = command(meaning, values)
        node = ~cmd
        assert (node._operator, node._arg2, node.is_left) == ("NOT", None, False)
        assert node(browser) is expected
        assert node._data1 is None and node._data2 == values
        # The values are read once; a failing negation polls the same ones.
        assert browser.reads("li") == 1


def test_negation_of_a_single_value_is_immediate():
    cmd, browser = command("all", ["x", "x"])
    assert (~(cmd == "x"))(browser) is False
    assert (~(cmd == "y"))(browser) is True
    assert (~dsl.LazyAll("text"))(None) is False
    assert (~dsl.LazyAll(""))(None) is True


def test_round_gives_one_node_for_every_entry_point():
    cmd, _ = command("any", ["1"])
    for node in (round(cmd), round(cmd, 3), math.floor(cmd), math.ceil(cmd), math.trunc(cmd)):
        assert type(node) is dsl.ExpAny
        assert (node._operator, node._arg1, node._arg2, node.is_left) == ("ROUND", cmd, None, False)


def test_an_empty_right_value_is_waited_for_then_used():
    browser = FakeBrowser(li=["a"])
    right = dsl.LazyAll([])
    assert (dsl.ALL("li") + "")(browser)(None) == ["a"]
    assert (dsl.ALL("li") + right)(browser)(None) == ["a"]


def test_an_operand_wait_sees_a_value_that_arrives():
    # The index resolves to None at first, then to 1.
    class Late(dsl.LazyAll):
        calls = 0

        def __call__(self, browser):
            Late.calls += 1
            return None if Late.calls < 3 else 1

    browser = FakeBrowser(li=["a", "b"])
    assert (dsl.ALL("li", timeout=5)[Late()])(browser)(None) == "b"
    assert Late.calls == 3


def test_unknown_opcode_fails_after_the_waits():
    import errors
    node = dsl.ExpAll("ADD", dsl.LazyAll([1]), dsl.LazyAll([2]))
    node._operator = "XOR"
    with pytest.raises(errors.Failed) as caught:
        node(None)
    assert str(caught.value) == "Неизвестный оператор XOR"
    assert node._data1 == [1] and node._data2 == [2]
    with pytest.raises(ValueError, match="Неизвестный оператор XOR"):
        dsl.ExpAny("XOR", 1, 2)


def test_arithmetic_nodes_are_built_in_written_order():
    cmd, browser = command("all", ONE_TWO)
    node = 5 - cmd
    assert (node._operator, node._arg1, node._arg2, node.is_left) == ("SUB", cmd, 5, False)
    assert repr(node) == "5 - ALL('li')"
    assert operator.sub(cmd, 5).is_left is True
