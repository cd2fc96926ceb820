"""Expression nodes apart from their evaluation: construction, printable
forms, debug pairs, time-outs, weights, hashes and copies."""
import copy

import pytest

import errors
import grammel
from grammel import Expression, Lazy
from support.grammel_fakes import Command, Named, waits

v = Named("V")


def test_operator_table():
    assert list(Expression.operators.items()) == [
        ("NOT", "~"), ("EQ", "=="), ("NE", "!="), ("GT", ">"), ("LT", "<"), ("GE", ">="),
        ("LE", "<="), ("ADD", "+"), ("SUB", "-"), ("MUL", "*"), ("DIV", "/"), ("FDIV", "//"),
        ("MOD", "%"), ("POW", "**"), ("RE", "@"), ("AND", "&"), ("OR", "|"), ("ITEM", "[]"),
        ("ROUND", ""), ("RGT", "<<"), ("NGT", ">>")]


def test_construction():
    with pytest.raises(ValueError, match="^Неизвестный оператор XOR$"):
        Expression("XOR", v, 1)
    with pytest.raises(ValueError, match="Неизвестный оператор"):
        Expression(["ADD"], v, 1)
    with pytest.raises(TypeError):
        Expression("ADD", v)
    node = Expression(operator="ADD", arg1=v, arg2=1)
    assert node.is_left is True and node._arg1 is v
    assert Expression("ADD", v, 1, 0).is_left == 0  # stored as passed

    class Narrow(Expression):
        operators = {"ADD": "+"}
    with pytest.raises(ValueError):
        Narrow("SUB", v, 1)
    assert type(Narrow("ADD", v, 1)) is Narrow


@pytest.mark.parametrize("build,shown", [
    (lambda: v + 1, "V + 1"), (lambda: 1 + v, "1 + V"), (lambda: v - 1, "V - 1"),
    (lambda: 10 - v, "10 - V"), (lambda: ~v, "~ V"), (lambda: v[0], "V[0]"),
    (lambda: round(v, 2), "round(V)"), (lambda: v >> 2, "V >> 2"), (lambda: v << 2, "V << 2"),
    (lambda: v @ "x", "V @ 'x'"), (lambda: (v + 1) * 2, "V + 1 * 2"),
    (lambda: v == "Home", "V == 'Home'"), (lambda: Expression("ITEM", v, 1, False), "V[1]"),
])
def test_printable_form(build, shown):
    assert repr(build()) == shown
    assert str(build()) == shown


@pytest.mark.parametrize("build,args,evaluated", [
    (lambda: v == 5, "V == 5", "None == None"),
    (lambda: 10 - v, "V - 10", "None - None"),
    (lambda: ~v, "~V", "~None"),
    (lambda: round(v), "round(V)", "round(None)"),
    (lambda: v[2], "V[2]", "None[None]"),
])
def test_debug_pairs_before_evaluation(build, args, evaluated):
    assert build().debug_data() == [("Аргументы", args), ("Эвалюация", evaluated)]


@pytest.mark.parametrize("build,value,evaluated", [
    (lambda w: w == 5, 4, "4 == 5"),
    (lambda w: 10 - w, 7, "10 - 7"),
    (lambda w: ~w, 0, "~0"),
    (lambda w: w[0], "abc", "'abc'[0]"),
])
def test_debug_pairs_after_evaluation(build, value, evaluated):
    node = build(Named("V", value))
    with waits(0.05):
        node(None)
    assert node.debug_data()[1] == ("Эвалюация", evaluated)


def test_debug_pairs_take_in_command_pairs():
    k = Command(None)
    assert (k == 5).debug_data()[2:] == [("Команда", None)]
    assert (~k).debug_data()[2:] == [("Команда", None)]
    k4 = Command(4)
    node = k4 == 5
    with waits(0.05):
        node(None)
    assert node.debug_data() == [("Аргументы", "K == 5"), ("Эвалюация", "4 == 5")]
    # NOT keeps _data1 empty, so the command's pairs always follow
    neg = ~k4
    with waits(0.05):
        neg(None)
    assert neg.debug_data()[2:] == [("Команда", 4)]


def test_timeout_rules():
    k = Command(wait=7.0)
    zero = Command(wait=0)
    with waits(2.5):
        assert (v > 1).timeout() == 2.5
        assert (k > 1).timeout() == 7.0
        assert ((k > 1) & (k < 9)).timeout() == 7.0
        assert ((zero > 1) & (v < 2)).timeout() == 2.5
        assert (zero > 1).timeout() == 2.5
        assert (k > 1).timeout(5) == 2.5
        assert (v > 1).timeout(k) == 7.0
        assert (k > 1).timeout(0) == 7.0  # a false operand: the node's own
    with waits(9.0):
        assert ((k > 1) & (v < 2)).timeout() == 9.0


@pytest.mark.parametrize("build,weight", [
    (lambda: v + 1, 1), (lambda: v + v, 2), (lambda: (v + 1) * v, 2),
    (lambda: Expression("ADD", 1, 2), 0), (lambda: grammel.NP("x") + 1, 0),
    (lambda: Command() + grammel.PAUSE(3), 5),
])
def test_weight(build, weight):
    assert len(build()) == weight


@pytest.mark.parametrize("ask", [
    bool,
    lambda node: node and True,
    lambda node: True and node or node,
    lambda node: not node,
    lambda node: 1 if node else 0,
], ids=["bool", "and", "or", "not", "if"])
@pytest.mark.parametrize("build", [lambda: v == 0, lambda: (v > 1) & (v < 3), lambda: ~(v == 2),
                                   lambda: v + 1])
def test_a_node_has_no_truth_of_its_own(ask, build):
    with pytest.raises(TypeError, match=r"&, \|, ~"):
        ask(build())


def test_checks_joined_by_python_words_fail_at_once():
    title, count = Named("PAGE_TITLE"), Named("COUNT")
    with pytest.raises(TypeError, match="and, or, not"):
        grammel.ASSERT(title == "wrong title" and count == 21)


def test_truth_hash_position():
    node = v == 0
    assert {node: "a"}[node] == "a"
    assert hash(v == 1) == hash(v == 1)
    assert (v > 1).lineno == "" and (v > 1).filename == ""
    k = Command()
    k.set_file_info("/t/a.py", 12)
    assert ((k > 1) + 2).lineno == 12 and (k > 1).filename == "/t/a.py"
    # a scope reference is false: the position comes from the second operand
    assert Expression("EQ", grammel.NP("x"), k).lineno == 12


def test_position_of_a_long_chain_reads_each_operand_once():
    class Counted(Command):
        reads = 0

        @property
        def lineno(self):
            Counted.reads += 1
            return 12

    node = Counted()
    for _ in range(16):
        node = node + 1
    assert node.lineno == 12
    assert Counted.reads == 1
    # what a nested operand raises while asked for its position passes out
    unset = Expression("NOT", grammel.Nothing("x"), None) + 1
    with pytest.raises(errors.NothingError):
        unset.lineno


def test_copies_are_fresh_nodes():
    w = Named("V", 4)
    node = w + 1
    with waits(0.05):
        assert node(None) == 5
    for dup in (copy.copy(node), copy.deepcopy(node)):
        assert type(dup) is Expression and dup is not node
        assert dup._data1 is None and dup._data2 is None
        assert type(dup._arg1) is Named and dup._arg1 is not w and dup._arg1._data == 4
    tree = copy.deepcopy((w + 1) * 2)
    assert tree._arg1 is not None and tree._arg1._arg1 is not w
    assert Expression.__deepcopy__ is Expression.__copy__
    assert Expression.__bool__ is Expression.__nonzero__


def test_nodes_combine_with_other_lazy_bases():
    # A collection layer elsewhere derives its nodes from its own lazy class
    # and Expression; the operators of Lazy and the node state must combine.
    class LazyMany(Lazy):
        pass

    class ExpMany(LazyMany, Expression):
        pass

    node = ExpMany("EQ", Lazy([1]), [1])
    assert isinstance(node, LazyMany) and repr(node) == "Lazy([1]) == [1]"
    with waits(0.05):
        assert node(None) is True
    assert type(copy.deepcopy(node)) is ExpMany
    assert type(node + 1) is Expression and (node + 1)._arg1 is node


def test_a_copy_goes_through_the_modules_bound_copy(monkeypatch):
    copied, real = [], copy

    class CopyModule:
        @staticmethod
        def copy(value):
            copied.append(value)
            return real.copy(value)

        deepcopy = staticmethod(real.deepcopy)
    monkeypatch.setattr(grammel, "copy", CopyModule)
    w = Named("V", 4)
    copy.copy(w + 1)
    assert any(value is w for value in copied)
