"""Mutable enumerations, the enumeration test and the write protection of
instances."""
import pytest

from quillet import Quillet, QuilletMutant, is_quillet, mQuillet, mmQuillet

ADD_ERROR = "В перечисление запрещено добавлять новые атрибуты!"
DELETE_ERROR = "Из перечисления запрещено удалять атрибуты!"


@pytest.fixture
def M():
    return QuilletMutant(["B", "D"], "M")


def nine(n):
    return 99


UPDATES = [
    ("empty", {}, ("B", "D"), {}),
    ("new names sorted after old", {"H": 1, "A": 2}, ("B", "D", "A", "H"), {"A": 2, "H": 1}),
    ("old name new value", {"B": 5}, ("B", "D"), {"B": 5}),
    ("reverse", {"H": 1, "A": 2, "__ordo_quillet_reverse__": True}, ("B", "D", "H", "A"), {}),
    ("reverse not bool", {"H": 1, "A": 2, "__ordo_quillet_reverse__": 1},
     ("B", "D", "A", "H"), {}),
    ("order list", {"H": 1, "A": 2, "__ordo_quillet__": ["H", "A"]}, ("B", "D", "H", "A"), {}),
    ("order list and key", {"H": 1, "A": 2, "__ordo_quillet__": ["H"],
                            "__ordo_quillet_key__": nine}, ("B", "D", "H", "A"), {}),
    ("key only", {"a": 1, "C": 2, "__ordo_quillet_key__": str.lower}, ("B", "D", "C", "a"), {}),
    ("plain function key", {"a": 1, "C": 2, "__ordo_quillet_key__": lambda n: n.lower()},
     ("B", "D", "a", "C"), {}),
    ("names that never qualify", {"  ": 1, "1a": 2, "__doc__": 3}, ("B", "D"), {}),
    ("hidden name joins", {"_x": 1}, ("B", "D", "_x"), {"_x": 1}),
    ("stripped key", {" E ": 4}, ("B", "D", "E"), {"E": 4}),
]


@pytest.mark.parametrize("what,dct,key,values", UPDATES, ids=[u[0] for u in UPDATES])
def test_update(M, what, dct, key, values):
    assert M.update(dct) is None
    assert M._key == key and type(M._key) is tuple
    for name, value in values.items():
        assert getattr(M, name) == value
    for setting in ("__ordo_quillet_key__", "__ordo_quillet_reverse__"):
        assert setting not in M.__dict__
    assert M.__ordo_quillet__ == ["B", "D"]  # the one from its creation
    assert "1a" not in M.__dict__ and M.__doc__ is None


def test_update_keeps_hidden_names_out_of_keys(M):
    M.update({"_x": 1})
    assert len(M) == 3 and M.keys() == ["B", "D"]


def test_update_refusals_change_nothing(M):
    with pytest.raises(TypeError):
        M.update({"H": 1, "A": 2, "__ordo_quillet__": ["H"]})
    with pytest.raises(AttributeError):
        M.update({1: 2})
    with pytest.raises(AttributeError):
        M.update(Quillet(["Z"]))
    assert M._key == ("B", "D") and not hasattr(M, "H")


def test_update_values(M):
    M.update({"N": {"b": 1, "a": 2}, "P": {}, "F": lambda cls, x: (cls, x)})
    assert M._key == ("B", "D", "F", "N", "P")
    assert is_quillet(M.N) and type(M.N) is mQuillet and M.N._key == ("a", "b")
    assert M.P == {}
    assert M.F(1) == (M, 1)
    M.update(dct={"G": 1})
    assert M.G == 1


def test_assignment(M):
    M.X = 1
    assert M._key == ("B", "D", "X")
    M.B = 7
    assert M._key == ("B", "D", "X") and M.B == 7
    M._y = 1
    assert M._key == ("B", "D", "X") and M._y == 1
    setattr(M, "1n", 2)
    assert M._key == ("B", "D", "X", "1n")
    setattr(M, "", 3)
    assert M._key == ("B", "D", "X", "1n")
    with pytest.raises(TypeError):
        setattr(M, 5, 1)
    assert list(M)[-1] == ("1n", 2)


def test_deletion(M):
    del M.B
    assert M._key == ("D",) and not hasattr(M, "B")
    del M["D"]
    assert M._key == () and not hasattr(M, "D")
    M.update({"Q": 1})
    with pytest.raises(AttributeError):
        del M.missing
    with pytest.raises(AttributeError):
        del M.update  # an operation of the metaclass, not an attribute of M
    with pytest.raises(TypeError):
        del M[0]
    assert M._key == ("Q",)


def inherits_a_member():
    """A mutable enumeration whose member A is only inherited from its base."""
    Base = QuilletMutant(["A"], "Base")
    Sub = Base(["B"])
    assert Sub._key == ("B", "A")
    type.__delattr__(Sub, "A")
    assert Sub.A == "A"
    return Sub


def test_deleting_inherited_member_fails():
    Sub = inherits_a_member()
    with pytest.raises(AttributeError):
        del Sub.A
    assert Sub._key == ("B", "A")


def test_clear(M):
    M.update({"_x": 1})
    M.clear()
    assert M._key == () and not hasattr(M, "B") and not hasattr(M, "D")
    assert M._x == 1 and len(M) == 0


def test_clear_with_inherited_member():
    Sub = inherits_a_member()
    with pytest.raises(AttributeError):
        Sub.clear()
    assert Sub._key == () and not hasattr(Sub, "B")


def test_mutant_base_itself():
    class Own(QuilletMutant):
        pass

    Own.update({"X": 1})
    assert Own._key == ("X",) and QuilletMutant._key == ()


def test_plain_enumeration_is_not_mutable():
    E = Quillet(["A"], "E")
    E.Z = 1
    assert E._key == ("A",) and E.Z == 1
    del E.A
    assert len(E) == 1
    assert not hasattr(E, "update") and not hasattr(E, "clear")


@pytest.mark.parametrize("obj,expected", [
    (Quillet, True), (QuilletMutant, True), (QuilletMutant(["A"]), True),
    (Quillet(["A"]), True), ("A", False), (None, False), (Quillet(["A"]).A, False),
    (mQuillet, False), (mmQuillet, False),
])
def test_is_quillet(obj, expected):
    assert is_quillet(obj) is expected
    assert is_quillet(obj=obj) is expected


@pytest.mark.parametrize("cls", [Quillet, Quillet(["A"]), QuilletMutant(["A"])])
def test_instances_refuse_writes(cls):
    inst = object.__new__(cls)
    with pytest.raises(AttributeError) as info:
        inst.x = 1
    assert info.value.args == (ADD_ERROR,)
    with pytest.raises(AttributeError) as info:
        del inst.A
    assert info.value.args == (DELETE_ERROR,)
    with pytest.raises(AttributeError) as info:
        setattr(inst, "y", 1)
    assert info.value.args == (ADD_ERROR,)
    assert inst.__dict__ == {}
