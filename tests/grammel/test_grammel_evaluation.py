"""Evaluating expression nodes against a browser object: waiting checks that
poll until they hold or the time-out passes, and one-shot arithmetic."""
import threading
import time

import pytest

import errors
import grammel
from grammel import Expression, Lazy
from support.grammel_fakes import READ, ChangingBrowser, Command, Timed, timed, waits

WAIT = 0.4


@pytest.fixture(autouse=True)
def short_waits():
    with waits(WAIT, 0.01):
        yield


# (node built on a lazy value L giving `value`, expected result); a false
# check is only false after the whole wait.
POLLED = [
    # equality
    (lambda L: L == 5, 5, True), (lambda L: L == 5, "5", False), (lambda L: L != 5, 4, True),
    # GT / LT: containment in a container, else ordering
    (lambda L: L > [1, 2, 3], 2, True), (lambda L: L > [1, 2, 3], 7, False),
    (lambda L: L > "abcdef", "cd", True), (lambda L: L > {"a": 1}, "a", True),
    (lambda L: L > 3, 4, True), (lambda L: L < "b", "abc", True), (lambda L: L < 3, 2, True),
    (lambda L: 3 > L, [1, 2, 3], True),
    # GE / LE: prefix and suffix
    (lambda L: L >= "abc", "ab", True), (lambda L: L >= "abc", "", True),
    (lambda L: L >= "abc", "bc", False), (lambda L: L <= "abc", "bc", True),
    (lambda L: L <= "abc", "", False), (lambda L: L >= [1, 2, 3], (1, 2), True),
    (lambda L: L >= [1, 2, 3], [2, 3], False), (lambda L: L >= 5, 7, True),
    # NGT / RGT: containment ignoring case, else element-wise shifts
    (lambda L: L >> ["Alpha", "Beta"], "ALPHA", True), (lambda L: L >> [1, 2], 1, True),
    (lambda L: L >> "Hello World", "WORLD", True), (lambda L: L << "world", "Hello World", True),
    (lambda L: L << "x", ["X", "Y"], True), (lambda L: L >> 1, [2, 4], True),
    (lambda L: L >> 1, [1, 4], False), (lambda L: L >> 1, [], True),
    # pattern and logic
    (lambda L: L @ "^[0-9]+", "123abc", True), (lambda L: L @ "^[0-9]+", "abc123", False),
    (lambda L: ~L, "", True), (lambda L: ~L, "x", False),
    (lambda L: L & Lazy(0), 1, False), (lambda L: L | Lazy(0), 1, True),
    (lambda L: L & Lazy(2), 1, True),
]


@pytest.mark.parametrize("build,value,expected", POLLED)
def test_polled_codes(build, value, expected):
    result, took = timed(build(Lazy(value)), None)
    assert result is expected
    if expected:
        assert took < WAIT / 2
    else:
        assert took >= WAIT


@pytest.mark.parametrize("build,value,error", [
    (lambda L: L >> "Hello World", 5, AttributeError),
    (lambda L: L >> 1, ["a"], TypeError),
    (lambda L: L @ "^[0-9]+", 123, TypeError),
    (lambda L: L > 3, "x", TypeError),
    (lambda L: L == grammel.Nothing("n"), 1, errors.NothingError),
    (lambda L: L == Command(raises=errors.SelectorError("нет")), 1, errors.SelectorError),
])
def test_errors_end_the_check_at_once(build, value, error):
    start = time.monotonic()
    with pytest.raises(error):
        build(Lazy(value))(None)
    assert time.monotonic() - start < WAIT / 2


def test_check_that_becomes_true_within_the_wait():
    browser = ChangingBrowser(3, 5, delay=0.3)
    node = READ() == 5
    with waits(1.0):
        result, took = timed(node, browser)
    assert result is True and 0.3 <= took < 0.6
    assert node._data1 == 5 and node._data2 == 5
    assert browser.reads > 5  # read again at every poll


def test_check_that_never_holds_keeps_the_last_values():
    node = Lazy("5") == 5
    result, took = timed(node, None)
    assert result is False and took >= WAIT
    assert node._data1 == "5" and node._data2 == 5


def test_time_out_is_the_largest_commands_else_the_setting():
    slow = Command("a", wait=0.8)
    assert timed(slow == "b", None)[1] >= 0.8
    quick = Command("a", wait=0.1)
    assert WAIT > timed(quick == "b", None)[1] >= 0.1
    assert timed(Command("a", wait=0) == "b", None)[1] >= WAIT


def test_container_side_is_read_again_at_every_poll():
    container = Timed([1, 2])
    assert (Lazy(7) > container)(None) is False
    assert container.reads > 5
    browser = ChangingBrowser("abc", "xyz", delay=0.1)
    node = READ() < "y"
    assert node(browser) is True and node._data1 == "xyz"
    node = Lazy("ALPHA") >> ["Alpha", "Beta"]
    assert node(None) is True and node._data2 == ["alpha", "beta"]


@pytest.mark.parametrize("build", [lambda p: p >= 3, lambda p: p <= 3, lambda p: p == 3])
def test_scope_reference_to_an_unset_variable_in_an_order_check(build):
    # The reference is read like any lazy operand, in every comparison alike.
    with pytest.raises(NameError):
        build(grammel.NP("never-set"))(None)


def test_a_plain_empty_operand_left_of_ge_is_false_at_once():
    node = grammel.Expression("GE", "", grammel.Lazy(3), True)
    result, took = timed(node, None)
    assert result is False and took < WAIT / 2


@pytest.mark.parametrize("build,value,expected", [
    (lambda L: L[0], "abc", "a"), (lambda L: L["k"], {"k": 1}, 1), (lambda L: L["k"], {"k": None}, None),
    (lambda L: L + 1, "Item ", "Item 1"), (lambda L: 1 + L, "x", "1x"), (lambda L: L + 1, 2, 3),
    (lambda L: round(L), "2.5", 2), (lambda L: round(L), 3.7, 4), (lambda L: round(L, 2), -0.5, 0),
    (lambda L: L % 3, "N%d", "N3"), (lambda L: 10 - L, 7, 3), (lambda L: L * 2, 3, 6),
    (lambda L: 7 / L, 2, 3.5), (lambda L: 7 // L, 2, 3), (lambda L: 2 ** L, 3, 8),
    (lambda L: L + 0, 0, 0),
])
def test_one_shot_codes(build, value, expected):
    result, took = timed(build(Lazy(value)), None)
    assert result == expected and type(result) is type(expected)
    assert took < WAIT / 2


def test_one_shot_waits_for_an_empty_operand():
    result, took = timed(Lazy("a") + "", None)
    assert result == "a" and took >= WAIT
    with pytest.raises(ZeroDivisionError):
        (Lazy(1) / 0)(None)


def test_unknown_code_fails_after_resolving():
    node = Lazy(1) + 1
    node._operator = "XOR"
    with pytest.raises(errors.Failed, match="Неизвестный оператор XOR"):
        node(None)
    assert node._data1 == 1 and node._data2 == 1


def test_op_wait():
    calls = []

    def falsy():
        calls.append(1)
        return False
    assert Expression.op_wait(lambda: 0) == 0
    assert Expression.op_wait(call=lambda: [], timeout=None) == []
    result, took = timed(Expression.op_wait, falsy, 0.1)
    assert result is False and 0.1 <= took < WAIT and len(calls) >= 3
    assert Expression.op_wait(falsy, -1) == ""
    assert timed(Expression.op_wait, lambda: None, 0)[1] >= WAIT
    with pytest.raises(KeyError):
        Expression.op_wait(lambda: {}["x"])


def test_op_add():
    assert Expression.op_add(None, "x") == "Nonex"
    assert Expression.op_add(arg1=[1], arg2=[2]) == [1, 2]
    with pytest.raises(TypeError):
        Expression.op_add(1, None)


def test_waiting_lets_other_threads_run():
    ticks = []
    stop = threading.Event()

    def worker():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.005)
    thread = threading.Thread(target=worker)
    thread.start()
    try:
        assert (Lazy(1) == 2)(None) is False
    finally:
        stop.set()
        thread.join()
    assert len(ticks) > 20


# ---- long chains and the time-outs of one evaluation ----

def chain(depth, leaf=lambda: Lazy(1) == 1):
    node = leaf()
    for _ in range(depth - 1):
        node = node & leaf()
    return node


def test_a_chain_as_deep_as_the_recursion_limit_evaluates():
    import sys
    depth = sys.getrecursionlimit() * 9 // 10
    assert chain(depth)(None) is True
    # far past the limit: the interpreter's error, no crash
    with pytest.raises(RecursionError):
        chain(sys.getrecursionlimit() * 3)(None)


class Counted(Command):
    asked = 0

    def timeout(self):
        Counted.asked += 1
        return self.wait


def test_each_time_out_is_asked_once_per_evaluation():
    leaves = 30
    node = chain(leaves, lambda: Counted(1, wait=0.2) == 1)
    Counted.asked = 0
    assert node(None) is True
    assert Counted.asked == leaves
    Counted.asked = 0
    assert node.timeout() == 0.2 and Counted.asked == leaves


def test_a_subclass_keeps_its_own_time_out_and_side():
    class Quick(Expression):
        def timeout(self, arg=None):
            return 0.05

    class Flipped(Expression):
        is_left = property(lambda self: not self._left)

    node = Quick("EQ", Lazy(1), 2)
    result, took = timed(node, None)
    assert result is False and took < WAIT / 2
    # the operand the node reads first is the one its side names
    assert Flipped("GT", Lazy([1, 2]), 2)(None) is True
    assert (Lazy(7) > chain(3, lambda: Quick("EQ", Lazy(1), 1))).timeout() == 0.05


# ---- what an evaluation reads from the module, and when ----

def test_a_rebound_module_name_is_used_from_the_next_evaluation(monkeypatch):
    node = Lazy(range(10)) < 3
    with pytest.raises(TypeError):  # a range is no collection: ordered, which fails
        node(None)
    original = grammel.is_collect
    monkeypatch.setattr(grammel, "is_collect", lambda data: isinstance(data, range))
    assert node(None) is True
    monkeypatch.setattr(grammel, "is_collect", original)
    with pytest.raises(TypeError):
        node(None)


def test_a_registration_with_a_pointer_class_is_seen_at_once():
    class Marker(Lazy):
        calls = 0

        def __call__(self, browser):
            Marker.calls += 1
            return "value"

    marker = Marker()
    assert grammel.apply(marker, None) == "value"
    assert (Lazy("value") == marker)(None) is True
    grammel.SP.register(Marker)  # now an element pointer: called, passed on itself
    assert grammel.apply(marker, None) is marker
    assert grammel.apply([marker], None)[0] is marker and Marker.calls == 4


class ReadsAny(type):
    def __getattr__(cls, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return 8


class Refuses(type):
    def __getattr__(cls, name):
        raise AttributeError("no " + name)


class Held(type):
    WAIT_TIMEOUT = 10

    def __getattr__(cls, name):
        return 8


@pytest.mark.parametrize("store,expected", [
    (type("Plain", (), {"WAIT_TIMEOUT": 7}), 7),
    (ReadsAny("Hooked", (), {}), 8),
    (ReadsAny("Own", (), {"WAIT_TIMEOUT": 9}), 9),
    (Held("ByMeta", (), {}), 10),
    (__import__("types").SimpleNamespace(WAIT_TIMEOUT=11), 11),
    (Refuses("Empty", (), {}), AttributeError),
])
def test_the_setting_is_read_from_whatever_config_is(monkeypatch, store, expected):
    monkeypatch.setattr(grammel, "CONFIG", store)
    node = Lazy(1) > 1
    if expected is AttributeError:
        with pytest.raises(AttributeError, match="no WAIT_TIMEOUT"):
            node.timeout()
    else:
        assert node.timeout() == expected


@pytest.mark.parametrize("call", [
    lambda n: n(None), lambda n: n(browser=None), lambda n: Expression.__call__(n, None),
    lambda n: Expression.__call__(self=n, browser=None),
])
def test_a_node_takes_the_browser_by_position_or_keyword(call):
    assert call(Lazy(1) == 1) is True


@pytest.mark.parametrize("call,message", [
    (lambda n: n(), "missing required argument 'browser'"),
    (lambda n: n(None, None), "takes 2 positional arguments but 3 were given"),
    (lambda n: n(driver=None), "unexpected keyword argument 'driver'"),
    (lambda n: n(None, browser=None), "multiple values for argument 'browser'"),
])
def test_a_node_refuses_other_arguments(call, message):
    with pytest.raises(TypeError, match=message):
        call(Lazy(1) == 1)


# The settings class answers by its metaclass's __getattr__; a key of its own
# namespace, equal by hash to the setting's name, removes that hook while the
# class is searched (the hook freed, its memory taken by new functions).
HOOK_REMOVED_DURING_LOOKUP = r"""
import gc
import grammel
from grammel import Lazy
class Meta(type):
    def __getattr__(cls, name):
        return 3
class Key:
    def __hash__(self):
        return hash("WAIT_TIMEOUT")
    def __eq__(self, other):
        if "__getattr__" in Meta.__dict__:
            del Meta.__getattr__
            gc.collect()
            [type("T%d" % i, (), {"f": lambda self: i}) for i in range(50)]
        return False
grammel.CONFIG = Meta("Settings", (), {Key(): 1})
print((Lazy(1) == 1).timeout())
"""


def test_a_settings_hook_removed_while_it_is_looked_up_still_answers(run_python):
    done = run_python(HOOK_REMOVED_DURING_LOOKUP, timeout=60)
    assert (done.returncode, done.stdout.strip()) == (0, "3"), done.stderr[-2000:]


def test_a_side_that_fails_before_it_looks_leaves_later_checks_waiting():
    class Refusing(Expression):
        @property
        def is_left(self):
            raise RuntimeError("no order")

    node = Refusing("EQ", Lazy(1), 1, True) | (Lazy(1) == 1)
    with pytest.raises(RuntimeError, match="no order"):
        node(None)
    # The next check on this thread still waits for its page to change.
    browser = ChangingBrowser("abc", "xyz", delay=0.1)
    assert (READ() < "y")(browser) is True
