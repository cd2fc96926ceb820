"""SCOPE, its deferred reads (LazyArg) and the unset value (Nothing)."""
import collections
import copy
import itertools
import threading

import pytest

import errors
import grammel
from grammel import SCOPE

LazyArg, Nothing = grammel.LazyArg, grammel.Nothing
_serial = itertools.count()


@pytest.fixture
def name():
    return "Scope Test %d" % next(_serial)


def test_one_scope_per_identifier_form(name):
    key = grammel.tokenizer(name, True)
    sc = SCOPE(name)
    assert SCOPE(key) is sc and SCOPE(name=" '%s' " % name.upper()) is sc
    assert grammel._DATA_SCOPE[key] is sc
    assert SCOPE("   ") is SCOPE() is SCOPE("")
    sc.x = 1
    assert SCOPE(name).x == 1 and sc._name == key
    assert str(sc) == key and repr(sc) == "SCOPE: <%s>" % key
    assert repr(SCOPE()) == "SCOPE: <>"


@pytest.mark.parametrize("bad", ["a/b", " a / b "])
def test_slash_refused(bad):
    before = dict(grammel._DATA_SCOPE)
    with pytest.raises(ValueError) as info:
        SCOPE(bad)
    assert info.value.args == ("Символ / запрещено использовать в идентификаторах пространств имён",)
    assert grammel._DATA_SCOPE == before


def test_variables_by_attribute_and_item(name):
    sc = SCOPE(name)
    sc.a = 1
    sc["b"] = 2
    assert sc["a"] == 1 and sc.b == 2 and "a" in sc and "b" in sc
    sc["User"] = 3
    assert "user" not in sc and ("User" in sc) is True
    sc[1] = "one"
    assert 1 in sc and "1" not in sc
    sc.keys = "var"
    assert sc["keys"] == "var" and callable(sc.keys)
    assert list(sc.keys()) == ["a", "b", "User", 1, "keys"]
    with pytest.raises(TypeError):
        sc[[1]] = 2
    with pytest.raises(TypeError):
        [1] in sc


def test_listing(name):
    sc = SCOPE(name)
    assert dir(sc) == ["clear", "keys", "values"]
    sc.b, sc.a = 1, 2
    assert dir(sc) == ["a", "b", "clear", "keys", "values"]
    sc[3] = 3
    with pytest.raises(TypeError):
        dir(sc)


def test_reads_with_defaults_and_deferred_reads(name):
    sc = SCOPE(name)
    pending = sc.user
    assert type(pending) is LazyArg and pending._scope == sc._name and pending._attr == "user"
    assert sc[("user", 1)] == 1 and sc[("user", 1, 2)] == 2
    assert type(sc[("user",)]) is LazyArg
    with pytest.raises(ValueError):
        sc[()]
    with pytest.raises(errors.VarError) as info:
        pending()
    assert info.value.args == ("user",)
    sc.user = 5
    assert sc.user == 5 and sc[("user", 1)] == 5
    assert pending() == 5 and pending("browser", 1, k=2) == 5
    sc.user = None
    assert pending() is None
    sc[("t", 1)] = "tuple name"
    assert ("t", 1) in sc and sc[("t", 1)] == 1
    with pytest.raises(AttributeError):
        sc["_data"]


def test_fields_are_not_variables(name):
    sc = SCOPE(name)
    sc.v = 1
    sc._data = {"w": 2}
    assert "w" in sc and "v" not in sc and "_data" not in dir(sc)
    sc["_name"] = "renamed"
    assert sc._name == "renamed" and str(sc) == "renamed"
    assert grammel._DATA_SCOPE[grammel.tokenizer(name, True)] is sc


def test_membership_asks_a_replaced_field_of_any_kind(run_python):
    # Another process: the dict API given a list reads past the object.
    done = run_python(
        "from grammel import SCOPE\n"
        "sc = SCOPE('replaced-by-a-list')\n"
        "sc._data = ['w']\n"
        "print('w' in sc, 'v' in sc)\n")
    assert (done.returncode, done.stdout.strip()) == (0, "True False"), done.stderr


def test_a_replaced_field_of_another_mapping_keeps_what_is_written(name):
    sc = SCOPE(name)
    sc._data = collections.UserDict()
    sc.x, sc["y"] = 1, 2
    assert dict(sc._data) == {"x": 1, "y": 2} and (sc.x, sc["y"]) == (1, 2)
    assert type(sc.z) is LazyArg


def test_length_truth_clear_views_and_dict(name):
    sc = SCOPE(name)
    assert len(sc) == 0 and not sc
    keys, values = sc.keys(), sc.values()
    sc.a = 1
    assert len(sc) == 1 and sc and list(keys) == ["a"] and list(values) == [1]
    copied = dict(sc)
    copied["a"] = 9
    assert copied == {"a": 9} and sc.a == 1
    assert sc.clear() is None
    assert len(sc) == 0 and SCOPE(name) is sc and type(sc.a) is LazyArg


def test_iteration_copies_and_protocol_probes(name):
    sc = SCOPE(name)
    sc.b, sc.a = 1, 2
    assert list(sc) == ["b", "a"]
    assert copy.copy(sc) is sc and copy.deepcopy(sc) is sc
    assert copy.deepcopy([sc, {"k": sc}])[1]["k"] is sc
    before = dict(grammel._DATA_SCOPE)
    with pytest.raises(AttributeError):
        sc.__setstate__
    assert not hasattr(sc, "__missing_hook__")
    assert grammel._DATA_SCOPE == before
    sc["__stored__"] = "kept"
    assert sc.__stored__ == "kept"
    assert SCOPE.__dict__["__getitem__"] is SCOPE.__dict__["__getattr__"]
    assert SCOPE.__dict__["__setitem__"] is SCOPE.__dict__["__setattr__"]


def test_new_name_made_once_under_concurrency():
    names = ["race%d_%d" % (next(_serial), i) for i in range(200)]
    start = threading.Barrier(8)
    got = [[] for _ in range(8)]

    def worker(out):
        start.wait()
        for n in names:
            sc = SCOPE(n)
            sc[id(out)] = True
            out.append(sc)
    threads = [threading.Thread(target=worker, args=(got[i],)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, n in enumerate(names):
        first = got[0][i]
        assert all(g[i] is first for g in got)
        assert len(first) == 8  # no write lost to a second scope


def test_lazy_arg_forms():
    la = LazyArg("orders%d" % next(_serial), "number")
    assert str(la) == "number" and repr(la) == "LazyArg : <number>"
    assert (la == 1) is False
    with pytest.raises(TypeError):
        la > 1

    class Mine(LazyArg):
        pass
    assert repr(Mine("s", "v")) == "Mine : <v>"
    fresh = "fresh%d" % next(_serial)
    with pytest.raises(errors.VarError):
        LazyArg(fresh, "x")()
    assert fresh in grammel._DATA_SCOPE
    assert copy.deepcopy(la)._attr == "number"


def test_nothing_absorbs_operators_and_refuses_decisions():
    n = Nothing("x")
    results = [n + 1, 1 + n, n - n, 5 * n, n ** 2, pow(n, 2, 5), n < 3, n != 0, n == n,
               n[1:2], n >> 1, 2 << n, ~n, n & 1, 1 | n, n / 2, 2 // n, n % 3]
    assert all(r is n for r in results)
    for decide in (bool, lambda v: v(), lambda v: v(1, key=2), lambda v: v in [1, 2],
                   list, lambda v: [x for x in v]):
        with pytest.raises(errors.NothingError) as info:
            decide(n)
        assert info.value.get_nothing() is n
    assert repr(n) == str(n) == "Nothing(x)"
    assert repr(Nothing(("a", "b"))) == "Nothing(('a', 'b'))"
    for refused in (hash, round, len, abs, int, lambda v: -v):
        with pytest.raises(TypeError):
            refused(n)
    assert Nothing.__dict__["__bool__"] is Nothing.__dict__["__nonzero__"] is Nothing.__dict__["__call__"]
    assert Nothing.__dict__["__rlshift__"] is Nothing.__dict__["__add__"]


def test_pickling_gives_back_the_scope_of_that_name(name):
    import pickle
    unnamed = SCOPE()
    unnamed.kept = "unnamed"
    sc = SCOPE(name)
    sc.secret_of_the_scope = 1
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(sc, protocol)) is sc
        assert pickle.loads(pickle.dumps(unnamed, protocol)) is unnamed
    assert unnamed._name == "" and unnamed.kept == "unnamed"
    assert "secret_of_the_scope" not in unnamed
    unnamed._data.pop("kept")


class OddStartswith(str):
    """A text whose startswith answers with a list, as a str subclass may."""
    def startswith(self, *args):
        return [1]


def test_dunder_probe_takes_the_truth_of_any_answer(name):
    # A truthy non-bool answer reads as "yes", as `if s.startswith(...)` would.
    with pytest.raises(AttributeError):
        SCOPE(name).__getattr__(OddStartswith("__probe__"))


def test_unbound_variable_raises_the_modules_bound_class(name, monkeypatch):
    class Replaced(errors.VarError):
        pass

    monkeypatch.setattr(grammel, "VarError", Replaced)
    with pytest.raises(Replaced) as info:
        LazyArg(name, "missing")()
    assert info.value.args == ("missing",)
