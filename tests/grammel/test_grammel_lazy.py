"""Lazy values: what they hold, and the nodes their operators build.
`==` on a lazy value builds a node that is always true, so nodes are checked
by their fields and identity, never by equality."""
import math

import pytest

import grammel
from grammel import Expression, Lazy

V = Lazy(3)

# (what the script writes, code, second operand, left)
OPERATORS = [
    (lambda: V + 1, "ADD", 1, True), (lambda: 1 + V, "ADD", 1, False),
    (lambda: V & 1, "AND", 1, True), (lambda: 1 & V, "AND", 1, False),
    (lambda: V - 1, "SUB", 1, True), (lambda: 1 - V, "SUB", 1, False),
    (lambda: V * 1, "MUL", 1, True), (lambda: 1 * V, "MUL", 1, False),
    (lambda: V / 1, "DIV", 1, True), (lambda: 1 / V, "DIV", 1, False),
    (lambda: V // 1, "FDIV", 1, True), (lambda: 1 // V, "FDIV", 1, False),
    (lambda: V % 1, "MOD", 1, True), (lambda: 1 % V, "MOD", 1, False),
    (lambda: V ** 1, "POW", 1, True), (lambda: pow(1, V), "POW", 1, False),
    (lambda: V | 1, "OR", 1, True), (lambda: 1 | V, "OR", 1, False),
    (lambda: ~V, "NOT", None, False),
    (lambda: V == 1, "EQ", 1, True), (lambda: 1 == V, "EQ", 1, True),
    (lambda: V != 1, "NE", 1, True),
    (lambda: V > 1, "GT", 1, True), (lambda: 1 < V, "GT", 1, True),
    (lambda: V < 1, "LT", 1, True), (lambda: V >= 1, "GE", 1, True),
    (lambda: 1 >= V, "LE", 1, True), (lambda: V <= 1, "LE", 1, True),
    (lambda: V >> 1, "NGT", 1, True), (lambda: 1 >> V, "NGT", 1, False),
    (lambda: V << 1, "RGT", 1, True), (lambda: 1 << V, "RGT", 1, False),
    (lambda: V[1], "ITEM", 1, True), (lambda: V @ 1, "RE", 1, True),
    (lambda: round(V), "ROUND", None, False), (lambda: round(V, 2), "ROUND", None, False),
    (lambda: math.trunc(V), "ROUND", None, False), (lambda: math.floor(V), "ROUND", None, False),
    (lambda: math.ceil(V), "ROUND", None, False),
]


@pytest.mark.parametrize("build,code,second,left", OPERATORS)
def test_operator_builds_node(build, code, second, left):
    node = build()
    assert type(node) is Expression
    assert node._operator == code
    assert node._arg1 is V
    assert node._arg2 is second
    assert node.is_left is left
    assert node._data1 is None and node._data2 is None
    assert "_data" not in vars(node)


def test_every_code_is_used_by_an_operator():
    assert {row[1] for row in OPERATORS} == set(Expression.operators)


def test_nodes_nest_and_operands_stay_unchanged():
    w = Lazy(1)
    node = (V + 1) * w
    assert node._operator == "MUL" and node._arg2 is w
    assert node._arg1._operator == "ADD" and node._arg1._arg1 is V
    x = V
    x += 1
    assert x._arg1 is V and type(V) is Lazy
    # a chained comparison would take the first node's truth, which it has not
    with pytest.raises(TypeError, match=r"&, \|, ~"):
        1 < V < 5
    s = V[1:3]
    assert s._arg2 == slice(1, 3)


@pytest.mark.parametrize("value,shown", [
    (None, "Lazy"), (5, "Lazy(5)"), ("x", "Lazy('x')"), (0, "Lazy"), ("", "Lazy"), ([], "Lazy"),
])
def test_printable_form(value, shown):
    assert repr(Lazy(value)) == shown
    assert str(Lazy(value)) == shown


def test_value_call_weight_truth():
    assert Lazy().get_data() is None
    assert Lazy(7)(None) == 7
    assert Lazy(data=7)(browser=object()) == 7
    assert len(Lazy()) == 1 and bool(Lazy(0)) is True
    assert not (V is None)

    class Sub(Lazy):
        def get_data(self):
            return "sub"
    assert Sub(1)(None) == "sub"
    assert repr(Sub(2)) == "Sub(2)"


@pytest.mark.parametrize("act", [
    lambda: Lazy(7)(), lambda: Lazy(7)(None, 1), lambda: Lazy(1, 2),
    lambda: pow(V, 2, 5), lambda: -V, lambda: abs(V), lambda: V ^ 1, lambda: 1 @ V,
    lambda: hash(V), lambda: {V}, lambda: divmod(V, 2),
])
def test_refused_operations(act):
    with pytest.raises(TypeError):
        act()


@pytest.mark.parametrize("act", [lambda: list(V), lambda: [*V],
                                 lambda: [x for x in Expression("ADD", V, 1)]])
def test_iteration_is_refused(act):
    with pytest.raises(TypeError, match="не поддерживает перебор"):
        act()
    with pytest.raises(TypeError):
        1 in V


def test_node_get_data_without_data_attribute():
    # A node keeps no value; get_data answers None instead of failing.
    assert (V + 1).get_data() is None


def test_lazy_exported():
    assert {"Lazy", "Expression", "WebDSL", "NP"} <= set(grammel.__all__)
    assert "BaseDsl" not in grammel.__all__
    assert Lazy.__bases__ == (object,) and Expression.__bases__ == (Lazy,)
    assert Lazy.__trunc__ is Lazy.__round__ is Lazy.__floor__ is Lazy.__ceil__
