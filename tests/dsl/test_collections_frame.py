"""The operator layer and the evaluator frame of ALL and ANY: which node each
operator builds, the written order of the operands, polling that reads the
page afresh, time-outs, and errors that end an evaluation at once."""
import copy
import operator

import pytest

import dsl
import errors
import grammel
from support.collection_fakes import FakeBrowser, command, quick_waits  # noqa: F401

pytestmark = pytest.mark.usefixtures("quick_waits")

BUILDERS = [
    # build from a command c, opcode, left flag
    (lambda c: c + 1, "ADD", True), (lambda c: 1 + c, "ADD", False),
    (lambda c: c & 1, "AND", True), (lambda c: 1 & c, "AND", False),
    (lambda c: c - 1, "SUB", True), (lambda c: 1 - c, "SUB", False),
    (lambda c: c * 1, "MUL", True), (lambda c: 1 * c, "MUL", False),
    (lambda c: c / 1, "DIV", True), (lambda c: 1 / c, "DIV", False),
    (lambda c: c // 1, "FDIV", True), (lambda c: 1 // c, "FDIV", False),
    (lambda c: c % 1, "MOD", True), (lambda c: 1 % c, "MOD", False),
    (lambda c: c ** 1, "POW", True), (lambda c: 1 ** c, "POW", False),
    (lambda c: c | 1, "OR", True), (lambda c: 1 | c, "OR", False),
    (lambda c: c == 1, "EQ", True), (lambda c: 1 == c, "EQ", True),
    (lambda c: c != 1, "NE", True), (lambda c: 1 != c, "NE", True),
    (lambda c: c > 1, "GT", True), (lambda c: 1 < c, "GT", True),
    (lambda c: c < 1, "LT", True), (lambda c: 1 > c, "LT", True),
    (lambda c: c >= 1, "GE", True), (lambda c: 1 <= c, "GE", True),
    (lambda c: c <= 1, "LE", True), (lambda c: 1 >= c, "LE", True),
    (lambda c: c >> 1, "NGT", True), (lambda c: 1 >> c, "NGT", False),
    (lambda c: c << 1, "RGT", True), (lambda c: 1 << c, "RGT", False),
    (lambda c: c @ 1, "RE", True), (lambda c: c[1], "ITEM", True),
]


@pytest.mark.parametrize("meaning, node_class", [("all", "ExpAll"), ("any", "ExpAny")])
@pytest.mark.parametrize("build, code, left", BUILDERS)
def test_each_operator_builds_a_node(meaning, node_class, build, code, left):
    cmd, browser = command(meaning, [])
    node = build(cmd)
    assert type(node) is getattr(dsl, node_class)
    assert (node._operator, node._arg1, node._arg2, node.is_left) == (code, cmd, 1, left)
    assert node._data1 is None and node._data2 is None
    assert browser.calls == []
    # An operator on a node builds a node of the same meaning around it.
    outer = node == 2
    assert type(outer) is type(node) and outer._arg1 is node


def test_the_meaning_follows_the_collection_whose_method_runs():
    assert type(dsl.ALL("a") == dsl.ANY("b")) is dsl.ExpAll
    assert type(dsl.ANY("b") == dsl.ALL("a")) is dsl.ExpAny
    assert type(dsl.LazyAny([1]) + 1) is dsl.ExpAny


def test_a_reflected_node_is_evaluated_in_written_order():
    cmd, browser = command("all", ["a", "b"])
    node = "x" + cmd
    result = node(browser)
    assert node._data1 == "x" and node._data2 == ["a", "b"]
    assert result(None) == ["x", "a", "b"]


def test_polls_read_the_page_afresh():
    browser = FakeBrowser({"li": [["a"], ["a", "b"], ["b", "b"]]})
    node = dsl.ALL("li", timeout=5) == "b"
    assert node(browser) is True
    assert browser.reads("li") == 3
    assert node._data1 == ["b", "b"] and node._data2 == "b"


def test_a_check_that_never_holds_gives_false():
    cmd, browser = command("any", ["a"])
    node = cmd == "b"
    assert node(browser) is False
    assert browser.reads("li") > 1
    assert node.debug_data()[:2] == [("Аргументы", "['a'] == 'b'"), ("Эвалюация", "['a'] == 'b'")]


def test_a_failing_operand_ends_the_check_at_once():
    browser = FakeBrowser(a=["1"], b=["2", None])
    node = dsl.ANY("a", timeout=60) == dsl.ALL("b", timeout=60)
    with pytest.raises(errors.Failed):
        node(browser)
    assert browser.reads("b") == 1
    assert node._data1 == ["1"] and node._data2 is None


@pytest.mark.parametrize("build, expected", [
    (lambda: dsl.ALL("a") == 1, "default"),
    (lambda: dsl.ALL("a", timeout=10) == 1, 10.0),
    (lambda: dsl.ALL("a", timeout=3) == dsl.ANY("b", timeout=8), 8.0),
    (lambda: dsl.ALL("a", timeout=-2) == 1, "default"),
    (lambda: (dsl.ALL("a", timeout=4) + 1) > 1, 4.0),
])
def test_node_timeouts(build, expected):
    from parameter import CONFIG
    wait = build().timeout()
    assert wait == (CONFIG.WAIT_TIMEOUT if expected == "default" else expected)


class Recorder:
    """Stands in for a node's op_wait and records the time-outs it is given."""

    def __init__(self, node):
        self.waits = []
        node.op_wait = self

    def __call__(self, call, timeout=None):
        self.waits.append(timeout)
        return grammel.Expression.op_wait(call, timeout)


def test_checks_poll_once_and_computations_wait_for_each_operand():
    cmd, browser = command("all", ["1"], timeout=3)
    check = cmd == "1"
    waits = Recorder(check).waits
    assert check(browser) is True
    assert waits == [3.0]

    total = cmd + 1
    waits = Recorder(total).waits
    assert total(browser)(None) == ["11"]
    assert len(waits) == 2 and waits[0] == 3.0


def test_rounding_waits_only_for_its_value():
    cmd, browser = command("all", ["2.6"], timeout=3)
    node = round(cmd)
    waits = Recorder(node).waits
    assert node(browser)(None) == [3]
    assert waits == [3.0]
    assert node._data1 is None and node._data2 == ["2.6"]


def test_copies_of_a_node():
    cmd, browser = command("any", ["a"])
    node = cmd != "b"
    node(browser)
    twin = copy.copy(node)
    assert type(twin) is dsl.ExpAny
    assert (twin._operator, twin.is_left, twin._data1, twin._data2) == ("NE", True, None, None)
    assert type(twin._arg1) is dsl.ANY and twin._arg1 is not cmd


def test_the_node_result_is_that_of_op_wait():
    # Called from the language core's apply, a node gives its evaluated value.
    cmd, browser = command("all", ["1", "2"])
    assert grammel.apply(cmd + "%", browser) == ["1%", "2%"]
    assert grammel.apply(cmd == "1", browser) is False
    # A node has no truth before it runs: asking for it is refused.
    with pytest.raises(TypeError, match="&, \\|, ~"):
        operator.truth(cmd == "nothing")
