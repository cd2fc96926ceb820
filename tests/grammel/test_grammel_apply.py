"""apply: stored arguments resolved against the browser object."""
import itertools

import pytest

import errors
import grammel
from grammel import FP, SCOPE, SP, apply

_serial = itertools.count()


class FakeBrowser:
    """Answers what pointers ask of a session."""

    def __init__(self):
        self.calls = []

    def __bool__(self):
        return True

    def scroll(self, selector):
        self.calls.append(("scroll", selector))

    def frame(self, element=None):
        self.calls.append(("frame", element))

    def get_element(self, selector):
        self.calls.append(("get_element", selector))
        return "element-of-%r" % (selector,)


def one_param(x):
    return x


def no_param():
    return "called"


def only_varargs(*a):
    return ("varargs", a)


class Holder:
    def method(self):
        return "bound"


def test_plain_values_come_back_unchanged():
    b = FakeBrowser()
    d = {"k": lambda: 1}
    for value in (1, 2.5, None, True, "//div", " scope::x/y", "Scope::x/y", d, one_param,
                  Holder().method, FP, SCOPE):
        assert apply(value, b) is value
    assert b.calls == []


def test_collections_resolve_member_by_member():
    b = FakeBrowser()
    assert apply(("a", "b"), b) == ["a", "b"]
    assert type(apply(("a",), b)) is list
    got = apply(frozenset({"x", no_param}), b)
    assert got == {"x", "called"} and type(got) is set
    nested = apply([no_param, ("t", [no_param]), "text", {"d": no_param}], b)
    assert nested[:3] == ["called", ["t", ["called"]], "text"]
    assert nested[3]["d"] is no_param
    assert apply({no_param, lambda: "called"}, b) == {"called"}


def test_callables_without_parameters_are_called():
    b = FakeBrowser()
    assert apply(no_param, b) == "called"
    assert apply(only_varargs, b) == ("varargs", ())
    assert apply(lambda: "lam", b) == "lam"
    assert apply(lambda d: d, b).__name__ == "<lambda>"
    assert apply([1, 2].copy, b) == [1, 2]
    # The result of a call is not resolved again.
    assert apply(lambda: no_param, b) is no_param


def test_scope_references_are_followed(tmp_path):
    name = "apply%d" % next(_serial)
    sc = SCOPE(name)
    sc["target"] = ("one", no_param)
    sc["ref"] = "scope::%s/target" % name
    sc["loop"] = "scope::%s/loop" % name
    assert apply("scope::%s/ref" % name, FakeBrowser()) == ["one", "called"]
    with pytest.raises(ValueError):
        apply("scope::%s/missing" % name, FakeBrowser())
    with pytest.raises(RecursionError):
        apply("scope::%s/loop" % name, FakeBrowser())


def test_done_condition_scope_round_trip():
    name = "Done%d" % next(_serial)
    assert SCOPE(name.lower()) is SCOPE(" %s " % name.upper())
    SCOPE(name).var = 17
    assert apply("scope::%s/var" % name.lower(), None) == 17


def test_deferred_scope_reads_and_unset_values():
    name = "lazyargs%d" % next(_serial)
    sc = SCOPE(name)
    pending = sc.later
    assert type(pending) is grammel.LazyArg
    with pytest.raises(errors.VarError):
        apply([pending], None)
    sc.later = [no_param]
    assert apply(pending, None) == ["called"]
    nothing = grammel.Nothing("x")
    for value in (nothing, [1, (nothing,)]):
        with pytest.raises(errors.NothingError) as info:
            apply(value, None)
        assert info.value.get_nothing() is nothing


def test_pointers_are_called_and_passed_on():
    b = FakeBrowser()
    fp, sp = FP(no_param, "css::x"), SP("css::a")
    assert apply(fp, b) is fp
    assert fp._selector == ["called", "css::x"] and fp._browser is b
    assert ("scroll", fp) in b.calls
    assert apply([sp], b)[0] is sp
    assert sp.get_element() == "element-of-['css::a']"


def test_further_arguments_are_handed_on():
    got = []

    class Ptr(SP):
        def __call__(self, browser, *arg, **args):
            got.append((browser, arg, args))
    apply([Ptr()], "b", 1, k=2)
    assert got == [("b", (1,), {"k": 2})]
    assert apply(data=no_param, browser=None) == "called"


def test_self_referring_list_raises_recursion_error():
    loop = [1]
    loop.append(loop)
    with pytest.raises(RecursionError):
        apply(loop, None)


needs_lazy = pytest.mark.skipif(not hasattr(grammel, "Lazy"), reason="lazy values not built yet")
needs_webdsl = pytest.mark.skipif(not hasattr(grammel, "WebDSL"), reason="statements not built yet")


@needs_lazy
def test_lazy_values_and_lazy_classes():
    class Counter(grammel.Lazy):
        runs = 0

        def __call__(self, browser):
            Counter.runs += 1
            self._data = ("ran", browser)
            return self._data

        def get_data(self):
            return self._data
    assert apply(Counter, "b") == ["ran", "b"]
    assert apply([Counter()], "b") == [["ran", "b"]]
    assert Counter.runs == 2


@needs_webdsl
def test_commands_run_then_give_their_data():
    class Cmd(grammel.WebDSL):
        def __call__(self, browser):
            self._data = [no_param, browser]

        def get_data(self):
            return self._data
    assert apply(Cmd(), "b") == ["called", "b"]


class NeverScoped(str):
    """A text whose startswith answers with an empty list."""
    def startswith(self, *args):
        return []


def test_a_texts_own_startswith_answer_is_taken_by_its_truth():
    value = NeverScoped("scope::x/y")
    assert apply(value, FakeBrowser()) is value


# A lazy value whose instance dictionary holds a key that compares equal by
# hash with the name the rule looks for, and whose comparison replaces that
# dictionary (the replaced one freed meanwhile).
DICT_REPLACED_DURING_LOOKUP = r"""
from grammel import Lazy, apply
value = Lazy(5)
fields = dict(vars(value))
class Key:
    def __hash__(self):
        return hash("__call__")
    def __eq__(self, other):
        value.__dict__ = dict(fields)
        [dict(a=i) for i in range(100)]
        return False
value.__dict__ = {Key(): 1, **fields}
print(apply(value, None))
"""


def test_a_dictionary_replaced_while_it_is_searched_is_no_fault(run_python):
    done = run_python(DICT_REPLACED_DURING_LOOKUP, timeout=60)
    assert (done.returncode, done.stdout.strip()) == (0, "5"), done.stderr[-2000:]
