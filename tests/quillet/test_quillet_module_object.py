"""quillet reads its collaborators through its own module object at call
time; an enumeration class that holds its own iterator is still freed."""
import gc
import weakref

import pytest

import quillet
from quillet import Quillet


def test_a_replaced_unpacker_is_seen(monkeypatch):
    asked = []
    real = quillet.pzUnpack

    def unpack(data, structure):
        asked.append(data)
        return real(data, structure)
    monkeypatch.setattr(quillet, "pzUnpack", unpack)
    E = Quillet(["A", "B"], "E")
    assert E.keys() == ["A", "B"] and asked == [(["A", "B"], "E")]


def test_a_replaced_concat_is_seen(monkeypatch):
    asked = []
    real = quillet.concat

    def concat(lists):
        asked.append(lists)
        return real(lists)
    monkeypatch.setattr(quillet, "concat", concat)
    E = Quillet(["A", "B"], "E")

    class F(E):
        C = "C"
    assert F.keys() == ["C", "A", "B"] and asked[-1] == [["A", "B"]]


def test_is_quillet_reads_the_metaclass_at_call_time(monkeypatch):
    E = Quillet(["A"], "E")
    assert quillet.is_quillet(E)
    monkeypatch.setattr(quillet, "mQuillet", int)
    assert not quillet.is_quillet(E) and quillet.is_quillet(5)


def test_classes_holding_their_own_iterator_are_freed():
    refs = []
    for i in range(20000):
        E = Quillet(["A", "B"], "E%d" % i)
        type.__setattr__(E, "_walk", iter(E))
        refs.append(weakref.ref(E))
        del E
    gc.collect()
    assert sum(r() is not None for r in refs) == 0


def test_iteration_still_reads_the_names_late():
    E = Quillet(["A", "B"], "E")
    it = iter(E)
    assert next(it) == ("A", "A")
    assert list(it) == [("B", "B")]
    with pytest.raises(StopIteration):
        next(it)
