"""Building enumeration classes: the factory, class statements, member order
and member values."""
import pytest

import quillet
from quillet import Quillet, QuilletMutant, is_quillet, mmQuillet, mQuillet

NAME_ERROR = "Наименование перечисления может быть только строкой"
MEMBER_ERROR = "Атрибуты перечисления могут быть только строками"


def test_module_surface():
    assert quillet.__all__ == ("Quillet", "QuilletMutant", "is_quillet")
    assert mQuillet.__bases__ == (type,) and type(mQuillet) is type
    assert mmQuillet.__bases__ == (mQuillet,)
    assert Quillet.__bases__ == (object,) and type(Quillet) is mQuillet
    assert QuilletMutant.__bases__ == (Quillet,) and type(QuilletMutant) is mmQuillet
    assert Quillet._key == () and QuilletMutant._key == ()
    assert mQuillet.__nonzero__ is mQuillet.__bool__
    assert mQuillet.__unicode__ is mQuillet.__str__
    import types
    assert quillet.MethodType is types.MethodType and quillet.FunctionType is types.FunctionType


def test_factory_value_set():
    S = Quillet(["NORMAL", "EAGER", "NONE"], "Способ определения загрузки страницы")
    assert S.__name__ == "Способ определения загрузки страницы"
    assert S.__bases__ == (Quillet,) and type(S) is mQuillet
    assert S._key == ("NORMAL", "EAGER", "NONE")
    assert (S.NORMAL, S.EAGER, S.NONE) == ("NORMAL", "EAGER", "NONE")
    assert issubclass(S, Quillet) and is_quillet(S)


FACTORY = [
    ("no argument", lambda: Quillet(), "Quillet", ()),
    ("repeated name", lambda: Quillet(["B", "A", "B"]), "Quillet", ("B", "A")),
    ("set sorted", lambda: Quillet({"b", "C", "a"}), "Quillet", ("C", "a", "b")),
    ("frozenset", lambda: Quillet(frozenset(["y", "x"])), "Quillet", ("x", "y")),
    ("tuple", lambda: Quillet(("Z", "Y"), "T"), "T", ("Z", "Y")),
    ("keywords", lambda: Quillet(["A"], name="K", base=()), "K", ("A",)),
    ("keyword replaces position", lambda: Quillet(["A"], "P", name="K"), "K", ("A",)),
    ("extra positions ignored", lambda: Quillet(["A"], "P", (), "more"), "P", ("A",)),
    ("empty name", lambda: Quillet(["A"], ""), "Quillet", ("A",)),
    ("digits and dunders", lambda: Quillet(["1x", "__y", "A"]), "Quillet", ("A",)),
]


@pytest.mark.parametrize("what,make,name,key", FACTORY, ids=[f[0] for f in FACTORY])
def test_factory(what, make, name, key):
    E = make()
    assert E.__name__ == name and E._key == key and E.__bases__ == (Quillet,)
    for n in key:
        assert getattr(E, n) == n


def test_factory_keeps_non_members_as_attributes():
    E = Quillet(["1x", "__y", "A"])
    assert getattr(E, "1x") == "1x" and E.__y == "__y"
    order = ["B", "A"]
    assert Quillet(order).__ordo_quillet__ is order


@pytest.mark.parametrize("args,kwargs,message", [
    ((["A", 1],), {}, MEMBER_ERROR),
    (({"A": 1, 2: 3},), {}, MEMBER_ERROR),
    ((["A", Quillet],), {}, MEMBER_ERROR),
    (([type("S", (str,), {})("A")],), {}, MEMBER_ERROR),
    ((["A"], None), {}, NAME_ERROR),
    ((["A"],), {"name": b"x"}, NAME_ERROR),
    (([1], 5), {}, NAME_ERROR),  # the name is checked first
])
def test_factory_refusals(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        Quillet(*args, **kwargs)
    assert info.value.args == (message,)


def test_factory_on_enumeration_derives_from_it():
    X = Quillet(["A", "B", "_h"], "X")
    Y = X(["C", "A"])
    assert Y.__name__ == "X" and Y.__bases__ == (X,) and Y._key == ("C", "A", "B")
    M = QuilletMutant(["A"])
    assert type(M) is mmQuillet and M.__bases__ == (QuilletMutant,)
    assert hasattr(M, "update") and hasattr(M, "clear")
    assert not hasattr(X, "update")


def test_dict_data_is_the_namespace():
    data = {"B": 2, "A": 1}
    E = Quillet(data, "D")
    assert E._key == ("A", "B") and (E.A, E.B) == (1, 2)
    assert data["_key"] == ("A", "B")


def test_dict_data_without_base_members():
    X = Quillet(["A"], "X")
    assert X({})._key == ()


def test_call_handed_to_class_method():
    class C(Quillet):
        A = 1

        @classmethod
        def __call__(cls, *args, **kw):
            return ("called", cls, args, kw)

    assert C(1, x=2) == ("called", C, (1,), {"x": 2})


def test_class_body_order_and_members():
    class E(Quillet):
        b = 1
        a = 2
        C = 3
        _h = 4
        __d__ = 5

        def m(cls, x):
            return (cls, x)

    assert E._key == ("C", "_h", "a", "b", "m")
    assert E.keys() == ["C", "a", "b", "m"]
    assert E.m(1) == (E, 1)
    assert E.__d__ == 5

    class S(E):
        Z = 0

    assert S._key == ("Z", "C", "a", "b", "m") and "_h" not in S._key


ORDERS = [
    ("order list", {"__ordo_quillet__": ["b", "C", "a"]}, ("b", "C", "a")),
    ("order tuple", {"__ordo_quillet__": ("a", "b", "C")}, ("a", "b", "C")),
    ("order set ignored", {"__ordo_quillet__": {"a", "b", "C"}}, ("C", "a", "b")),
    ("reverse", {"__ordo_quillet_reverse__": True}, ("b", "a", "C")),
    ("reverse not bool", {"__ordo_quillet_reverse__": 1}, ("C", "a", "b")),
    ("key", {"__ordo_quillet_key__": lambda n: n.lower()}, ("a", "b", "C")),
    ("key not plain function", {"__ordo_quillet_key__": str.lower}, ("C", "a", "b")),
    ("equal keys keep body order", {"__ordo_quillet_key__": lambda n: 0}, ("b", "a", "C")),
    ("equal keys reversed", {"__ordo_quillet_key__": lambda n: 0,
                             "__ordo_quillet_reverse__": True}, ("b", "a", "C")),
    ("list and key", {"__ordo_quillet__": ["a"], "__ordo_quillet_key__": lambda n: 9},
     ("a", "b", "C")),
]


@pytest.mark.parametrize("what,settings,key", ORDERS, ids=[o[0] for o in ORDERS])
def test_member_order(what, settings, key):
    body = {"b": 1, "a": 2, "C": 3, **settings}
    E = mQuillet("E", (Quillet,), body)
    assert E._key == key
    for name, value in settings.items():
        assert getattr(E, name) is value


def test_order_list_naming_some_members_fails():
    with pytest.raises(TypeError):
        mQuillet("E", (Quillet,), {"b": 1, "a": 2, "__ordo_quillet__": ["a"]})


def test_key_function_error_propagates():
    def bad(n):
        raise LookupError(n)

    with pytest.raises(LookupError):
        mQuillet("E", (Quillet,), {"a": 1, "__ordo_quillet_key__": bad})


@pytest.mark.parametrize("value,name", [("Отображаемое", "Отображаемое"),
                                        (type("S", (str,), {})("x"), "E"), (5, "E")])
def test_display_name(value, name):
    class E(Quillet):
        __quillem_nominis__ = value
        A = 1

    assert E.__name__ == name and E.__qualname__.endswith("E")


def test_nested_dict_members():
    class E(Quillet):
        N = {"y": 1, "x": 2}
        O = {"a": 1, "__quillem_nominis__": "Вложенное"}
        P = {}

    assert is_quillet(E.N) and E.N.__name__ == "Quillet" and E.N._key == ("x", "y")
    assert E.N.x == 2 and E.O.__name__ == "Вложенное"
    assert E.P == {} and not is_quillet(E.P)
    with pytest.raises(TypeError) as info:
        mQuillet("E", (Quillet,), {"N": {1: 2}})
    assert info.value.args == (MEMBER_ERROR,)


def test_bases():
    class Mixin:
        pass

    A = Quillet(["A", "X"], "A")
    B = Quillet(["B", "X"], "B")

    class One(A, Mixin):
        pass

    assert One.__bases__ == (A,) and One._key == ("A", "X")

    class Two(A, B):
        X = "own"
        C = "C"

    assert Two.__bases__ == (Quillet,) and not issubclass(Two, A)
    assert Two._key == ("C", "X", "A", "B") and Two.X == "own"

    class Kw(Quillet, flag=1):
        A = 1

    assert Kw._key == ("A",)


def test_inherited_values_come_from_first_base():
    A = Quillet({"V": 1}, "A")
    B = Quillet({"V": 2, "W": 3}, "B")
    J = A + B
    assert J._key == ("V", "W") and (J.V, J.W) == (1, 3)


def test_inherited_method_is_bound_to_base():
    class A(Quillet):
        def m(cls):
            return cls

    class B(A):
        pass

    assert B.m() is A


def test_stripped_namespace_keys():
    E = Quillet({" A ": 1, "B": 2})
    assert E._key == ("A", "B") and E.A == 1
    L = Quillet([" B ", "A"])
    assert L._key == ("B", "A") and L.B == " B "
