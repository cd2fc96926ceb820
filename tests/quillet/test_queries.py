"""Queries and operators of enumeration classes, over one small enumeration
built two ways: by the factory, and by a class statement with an inherited
member."""
import operator

import pytest

from quillet import Quillet, QuilletMutant, mQuillet


def by_factory():
    return Quillet(["A", "B", "C"], "E")


def by_class():
    class Base(Quillet):
        C = "C"

    class E(Base):
        B = "B"
        A = "A"

    return E


@pytest.fixture(params=[by_factory, by_class], ids=["factory", "class"])
def E(request):
    return request.param()


F = Quillet(["C", "D"], "F")

QUERIES = [
    ("len", lambda E: len(E), 3),
    ("bool", lambda E: bool(E), True),
    ("keys", lambda E: E.keys(), ["A", "B", "C"]),
    ("values", lambda E: E.values(), ("A", "B", "C")),
    ("iteration", lambda E: list(E), [("A", "A"), ("B", "B"), ("C", "C")]),
    ("dict of pairs", lambda E: dict(iter(E)), {"A": "A", "B": "B", "C": "C"}),
    ("dir", lambda E: dir(E), ["A", "B", "C"]),
    ("name in", lambda E: "B" in E, True),
    ("name case", lambda E: "b" in E, False),
    ("position in", lambda E: 2 in E, True),
    ("length is no position", lambda E: 3 in E, False),
    ("negative is no position", lambda E: -1 in E, False),
    ("bool position", lambda E: True in E, True),
    ("other types by text", lambda E: Quillet([], "B") in E, True),
    ("[1]", lambda E: E[1], "B"),
    ("[-1]", lambda E: E[-1], "C"),
    ("[True]", lambda E: E[True], "B"),
    ("[name]", lambda E: E["B"], "B"),
    ("[1:]", lambda E: E[1:]._key, ("B", "C")),
    ("[:2]", lambda E: E[:2]._key, ("A", "B")),
    ("[None:2]", lambda E: E[None:2]._key, ("A", "B")),
    ("[0:2.5]", lambda E: E[0:2.5]._key, ("A", "B")),
    ("[text bound]", lambda E: E["1":]._key, ("B", "C")),
    ("[2:0:-1]", lambda E: E[2:0:-1]._key, ("C", "B")),
    ("[::-1] selects nothing", lambda E: E[::-1]._key, ()),
    ("[-1:] keeps first places", lambda E: E[-1:]._key, ("C", "A", "B")),
    ("[3:3]", lambda E: E[3:3]._key, ()),
    ("index of name", lambda E: E.index("B"), 1),
    ("index of position", lambda E: E.index(1), "B"),
    ("index by keyword", lambda E: E.index(key="C"), 2),
    ("get missing", lambda E: E.get("Z"), None),
    ("get default", lambda E: E.get("Z", 0), 0),
    ("get position", lambda E: E.get(0), "A"),
    ("get negative", lambda E: E.get(-1), None),
    ("get past end", lambda E: E.get(3), None),
    ("get by keywords", lambda E: E.get(key="B", pz=1), "B"),
    ("+", lambda E: (E + F).__name__, "E_F"),
    ("+ names", lambda E: (E + F)._key, ("A", "B", "C", "D")),
    ("+ values", lambda E: (E + F).values(), ("A", "B", "C", "D")),
    ("str", lambda E: str(E), "E"),
    ("repr", lambda E: repr(E) == "<Quillet(E): %i>" % id(E), True),
]


@pytest.mark.parametrize("what,query,expected", QUERIES, ids=[q[0] for q in QUERIES])
def test_query(E, what, query, expected):
    assert query(E) == expected


FAILURES = [
    ("[3]", lambda E: E[3], KeyError, (3,)),
    ("[-4]", lambda E: E[-4], KeyError, (-4,)),
    ("[lower case]", lambda E: E["b"], KeyError, ("b",)),
    ("[float]", lambda E: E[1.0], KeyError, (1.0,)),
    ("[0:5]", lambda E: E[0:5], KeyError, (slice(0, 5),)),
    ("[text bound]", lambda E: E["x":], ValueError, None),
    ("[::0]", lambda E: E[::0], ValueError, None),
    ("index missing", lambda E: E.index("Z"), ValueError, None),
    ("index past end", lambda E: E.index(5), IndexError, None),
    ("+ text", lambda E: E + "x", TypeError, ("x",)),
    ("text +", lambda E: "x" + E, TypeError, None),
    ("no item assignment", lambda E: operator.setitem(E, "A", 1), TypeError, None),
    ("no item deletion", lambda E: operator.delitem(E, "A"), TypeError, None),
]


@pytest.mark.parametrize("what,call,exc,args", FAILURES, ids=[f[0] for f in FAILURES])
def test_failure(E, what, call, exc, args):
    with pytest.raises(exc) as info:
        call(E)
    if args is not None:
        assert info.value.args == args


def test_slice_and_join_build_plain_enumerations(E):
    part = E[1:]
    assert part.__name__ == "E" and part.__bases__ == (Quillet,)
    assert type(part) is mQuillet and dict(iter(part)) == {"B": "B", "C": "C"}
    joined = E + F
    assert joined.__bases__ == (Quillet,) and not issubclass(joined, E)
    M = QuilletMutant(["A", "B"], "M")
    assert type(M[0:1]) is mQuillet and type(M + E) is mQuillet


def test_enumeration_class_as_key(E):
    G = Quillet(["X"], "G")
    assert E[G] is G
    assert E.index(Quillet([], "C")) == 2
    # only exactly mQuillet classes are given back
    M = QuilletMutant(["X"], "A")
    with pytest.raises(KeyError):
        E[M]
    assert M in E


def test_empty_enumeration():
    N = Quillet()
    assert len(N) == 0 and not N and list(N) == [] and 0 not in N


def test_deleted_member_of_plain_enumeration(E):
    del E.B
    assert "B" in E and len(E) == 3
    with pytest.raises(KeyError):
        E["B"]
    with pytest.raises(KeyError):
        E.get("B")
    with pytest.raises(AttributeError):
        E.values()
    it = iter(E)
    assert next(it) == ("A", "A")
    with pytest.raises(KeyError):
        next(it)


def test_iteration_reads_names_when_first_pair_is_asked():
    M = QuilletMutant(["A"], "M")
    it = iter(M)
    M.B = "B"
    assert list(it) == [("A", "A"), ("B", "B")]


def test_hidden_names():
    H = Quillet(["A", "_x"], "H")
    E = by_factory()
    assert len(H) == 2 and H.values() == ("A", "_x")
    assert H.keys() == ["A"] and list(H) == [("A", "A")]
    assert H[1] == "_x" and "_x" in H
    assert H[0:2]._key == ("A", "_x")
    assert (H + E)._key == ("A", "B", "C")


def test_member_hides_operation():
    K = Quillet(["keys", "A"], "K")
    assert K.keys == "keys"
    assert mQuillet.keys(K) == ["keys", "A"]


def test_wrong_arguments_are_type_errors(E):
    with pytest.raises(TypeError):
        E.keys(1)
    with pytest.raises(TypeError):
        E.get()
    with pytest.raises(TypeError):
        E.index(1, nope=2)
