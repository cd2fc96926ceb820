"""The module kit of common/: interpreter operations, the generator type,
functions with attributes, the registry metaclass maker and catalogue items,
proved through _commontest."""
import asyncio
import collections.abc
import gc
import itertools
import os
import sys
import threading
import weakref

import pytest


@pytest.fixture(scope="module")
def ct():
    import _commontest
    return _commontest


class Refuses:
    """Every operation the helpers wrap fails with the interpreter's error."""
    def __bool__(self):
        raise ZeroDivisionError("truth")

    def __contains__(self, item):
        raise ZeroDivisionError("in")

    def __str__(self):
        raise ZeroDivisionError("str")

    def __mod__(self, other):
        raise ZeroDivisionError("%")


class RefusingMeta(type):
    def __instancecheck__(cls, obj):
        raise ZeroDivisionError("isinstance")

    def __subclasscheck__(cls, sub):
        raise ZeroDivisionError("issubclass")


class Refusing(metaclass=RefusingMeta):
    pass


class RefusesToCompare:
    def __lt__(self, other):
        raise ZeroDivisionError("<")

    def __eq__(self, other):
        raise ZeroDivisionError("==")

    __hash__ = object.__hash__

    def __getattr__(self, name):
        raise ZeroDivisionError(name)


@pytest.mark.parametrize("call", [
    lambda ct: ct.truth(Refuses()),
    lambda ct: ct.contains(Refuses(), 1),
    lambda ct: ct.str_of(Refuses()),
    lambda ct: ct.percent(Refuses(), 1),
    lambda ct: ct.is_instance(1, Refusing),
    lambda ct: ct.is_subclass(int, Refusing),
    lambda ct: ct.compare(RefusesToCompare(), 1, 0),        # Py_LT
    lambda ct: ct.compare(1, RefusesToCompare(), 2),        # Py_EQ, reflected
    lambda ct: ct.rich_compare(RefusesToCompare(), 1, 0),
    lambda ct: ct.has_attr(RefusesToCompare(), "anything"),
    lambda ct: ct.attr_or(RefusesToCompare(), "anything", None),
])
def test_operations_pass_the_interpreters_error(ct, call):
    with pytest.raises(ZeroDivisionError):
        call(ct)


def test_operations_answer_as_the_interpreter(ct):
    assert ct.truth([1]) is True and ct.truth("") is False
    assert ct.contains("a/b", "/") and not ct.contains({"x": 1}, "y")
    assert ct.str_of(b"x") == "b'x'"
    assert ct.percent("%s-%s", (1, 2)) == "1-2" and ct.percent(b"%d", 5) == b"5"
    assert ct.percent("%(a)s", {"a": 3}) == "3"
    with pytest.raises(TypeError):           # a tuple fills the placeholders
        ct.format("<%s>", (1, 2))
    assert ct.format("<%s>", [1, 2]) == "<[1, 2]>"
    assert ct.format("%s=%s", ("a", "b")) == "a=b"
    with pytest.raises(TypeError):
        ct.format("%s %s", "one")
    assert ct.is_instance(True, int) and not ct.is_subclass(int, str)
    assert ct.compare(1, 2, 0) is True and ct.compare("a", "a", 3) is False   # <, !=
    assert ct.rich_compare({1}, {1, 2}, 1) is True                           # <=
    assert ct.has_attr("x", "upper") and not ct.has_attr("x", "nope")
    assert ct.attr_or("x", "nope", 5) == 5 and ct.attr_or("x", "upper", 5)() == "X"
    cls = ct.type_new(type, "Made", (), {"x": 1})
    assert cls.__name__ == "Made" and cls.x == 1
    with pytest.raises(TypeError):
        ct.type_new(type, "Made", (), {}, surprise=1)


class OnlyGetitem:
    """A sequence by __getitem__ alone: iterable, though it has no __iter__."""
    def __getitem__(self, index):
        if index < 3:
            return index
        raise IndexError(index)


class IterRefuses:
    def __iter__(self):
        raise TypeError("own refusal")


def interpreter_unpack(value, n, starred):
    """What `a, b, ... = value` (or `a, *rest = value`) does, or its error."""
    names = ", ".join("v%d" % i for i in range(n))
    code = ("%s, *rest = value\nout = (%s, rest)" if starred else
            "%s, = value\nout = (%s,)") % (names, names)
    space = {"value": value}
    try:
        exec(code, space)
    except Exception as e:
        return type(e), str(e)
    return space["out"]


@pytest.mark.parametrize("make, n, starred", [
    (lambda: [1, 2], 2, False),
    (lambda: (1,), 2, False),
    (lambda: [1, 2, 3], 2, False),
    (lambda: "abcd", 4, False),
    (lambda: 5, 2, False),
    (lambda: None, 3, False),
    (lambda: OnlyGetitem(), 3, False),
    (lambda: OnlyGetitem(), 2, False),
    (lambda: IterRefuses(), 2, False),
    (lambda: iter(()), 1, False),
    (lambda: (1, 2, 3), 1, True),
    (lambda: (), 1, True),
    (lambda: iter([1, 2]), 2, True),
], ids=["exact", "short", "long", "text", "int", "none", "getitem-exact",
        "getitem-long", "own-iter-error", "empty-iterator", "starred", "starred-empty",
        "starred-nothing-left"])
def test_unpack_follows_the_interpreter(ct, make, n, starred):
    expected = interpreter_unpack(make(), n, starred)
    call = ct.unpack_starred if starred else ct.unpack
    try:
        got = call(make(), n)
    except Exception as e:
        got = type(e), str(e)
    assert got == expected


def test_unpack_reads_one_item_past_the_names(ct):
    # An endless iterator is "too many values", not a read that never ends.
    read = itertools.count()
    with pytest.raises(ValueError, match=r"^too many values to unpack \(expected 2\)$"):
        ct.unpack(read, 2)
    assert next(read) == 3


def test_printable_is_repr_and_passes_its_error(ct):
    assert ct.printable("a'b") == repr("a'b") and ct.printable([1, "x"]) == "[1, 'x']"

    class Bad:
        def __repr__(self):
            raise ZeroDivisionError("repr")

    with pytest.raises(ZeroDivisionError):
        ct.printable(Bad())


def test_raise_in_context(ct):
    first, second = KeyError("first"), ValueError("second")
    with pytest.raises(ValueError) as caught:
        ct.raise_in_context(first, second)
    assert caught.value is second and caught.value.__context__ is first


class Resource:
    def __init__(self, fail_close=False):
        self.closed = 0
        self.fail_close = fail_close

    def close(self):
        self.closed += 1
        if self.fail_close:
            raise OSError("close")


def test_closing_guard_closes_on_every_path(ct):
    r = Resource()
    assert ct.with_closing(r, lambda res: "ok", False) == "ok" and r.closed == 1
    r = Resource()
    assert ct.with_closing(r, lambda res: "ok", True) == "ok" and r.closed == 1

    def boom(res):
        raise KeyError("body")
    r = Resource(fail_close=True)
    with pytest.raises(KeyError):            # the body's error, not close()'s
        ct.with_closing(r, boom, False)
    assert r.closed == 1
    with pytest.raises(OSError):             # closed on purpose: its error passes
        ct.with_closing(Resource(fail_close=True), lambda res: 1, True)


def test_lock_guard_releases_on_every_path(ct):
    lock = threading.Lock()
    assert ct.with_lock(lock, lambda: lock.locked()) is True
    assert not lock.locked()

    def boom():
        raise KeyError("x")
    with pytest.raises(KeyError):
        ct.with_lock(lock, boom)
    assert not lock.locked()


def test_lock_guard_reports_a_failed_release(ct, monkeypatch):
    lock = threading.Lock()
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    # The body releases the lock itself: the guard's own release fails.
    assert ct.with_lock(lock, lambda: (lock.release(), "body")[1]) == "body"

    def boom():
        lock.release()
        raise KeyError("body")
    with pytest.raises(KeyError):            # the body's error, not release()'s
        ct.with_lock(lock, boom)
    assert [type(u.exc_value) for u in seen] == [RuntimeError, RuntimeError]
    assert all(u.object is lock for u in seen)
    assert not lock.locked()


# ---- functions with attributes ----

def test_function_carries_attributes_and_passes_calls_on(ct):
    echo = ct.echo
    assert (echo.__name__, echo.__qualname__, echo.__module__) == ("echo", "echo", "_commontest")
    assert repr(echo) == "<function echo>"
    assert echo(1, 2, k=3) == ((1, 2), {"k": 3})
    echo.counter = 4
    assert ct.echo.counter == 4
    del echo.counter
    assert not hasattr(ct.echo, "counter")
    # The type belongs to no module: nothing is bound besides the function.
    assert type(echo).__name__ not in vars(ct)


# ---- the generator type ----

def test_generator_protocol(ct):
    log = []
    gen = ct.counter(5, log)
    assert isinstance(gen, collections.abc.Generator)
    assert iter(gen) is gen
    with pytest.raises(TypeError, match="just-started generator"):
        gen.send(1)
    assert next(gen) == 0 and gen.send(None) == 1
    assert gen.send(3) == 3
    assert gen.throw(ValueError) == "caught" and log == ["thrown"]
    assert gen.throw(ValueError("x"), None, None) == "caught"
    assert next(gen) == 4
    with pytest.raises(StopIteration) as stop:
        next(gen)
    assert stop.value.value == "done"
    with pytest.raises(StopIteration):
        next(gen)                            # stays finished
    with pytest.raises(KeyError):
        gen.throw(KeyError)                  # thrown into a finished generator
    assert gen.close() is None


def test_thrown_exception_the_step_does_not_handle_ends_it(ct):
    log = []
    gen = ct.counter(5, log)
    next(gen)
    with pytest.raises(KeyError) as caught:
        gen.throw(KeyError, "k")
    assert caught.value.args == ("k",)
    with pytest.raises(StopIteration):
        next(gen)


def test_close_raises_generator_exit_into_the_step(ct):
    log = []
    gen = ct.counter(5, log)
    next(gen)
    assert gen.close() is None and log == ["closed"]
    gen.close()
    assert log == ["closed"]
    with pytest.raises(StopIteration):
        next(gen)
    fresh = ct.counter(5, log)               # never started: the step never runs
    fresh.close()
    assert log == ["closed"]
    with pytest.raises(ValueError):
        ct.counter(5, log).throw(ValueError)
    assert log == ["closed"]


def test_a_step_that_ignores_close(ct):
    gen = ct.stubborn()
    next(gen)
    with pytest.raises(RuntimeError, match="ignored GeneratorExit"):
        gen.close()


def test_throw_refuses_what_is_no_exception(ct):
    gen = ct.counter(3, [])
    with pytest.raises(TypeError):
        gen.throw(5)
    with pytest.raises(TypeError):
        gen.throw(ValueError("a"), "b")


class FailsInstanceCheck(type):
    def __instancecheck__(cls, obj):
        raise ZeroDivisionError("isinstance")


class FailsBothChecks(FailsInstanceCheck):
    def __subclasscheck__(cls, sub):
        raise KeyError("issubclass")


class Plain(Exception):
    pass


class Derived(Plain):
    pass


@pytest.mark.parametrize("meta, value", [
    (FailsInstanceCheck, 5),
    (FailsInstanceCheck, ValueError("v")),
    (FailsBothChecks, ValueError("v")),
    (type, Derived("d")),
    (type, ValueError("v")),
    (type, (1, 2)),
])
def test_throw_makes_the_exception_as_an_interpreter_generator(ct, meta, value):
    cls = Plain if meta is type else meta("Odd", (Exception,), {})

    def interpreted():
        yield 0
    outcomes = []
    for gen in (ct.counter(3, []), interpreted()):
        next(gen)
        with pytest.raises(BaseException) as info:
            gen.throw(cls, value)
        outcomes.append((type(info.value), info.value.args))
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][0] is not SystemError


@pytest.mark.parametrize("method, args", [
    ("__next__", ()), ("send", (None,)), ("throw", (ValueError,)), ("close", ()),
    ("__iter__", ()), ("__await__", ()),
])
def test_every_method_refuses_a_wrong_receiver(ct, method, args):
    cls = type(ct.counter(1, []))
    for receiver in (None, 5, ct.counter):
        with pytest.raises(TypeError):
            getattr(cls, method)(receiver, *args)


def test_reentry_is_refused(ct):
    holder = []

    def again():
        return next(holder[0])
    gen = ct.calling(again)
    holder.append(gen)
    with pytest.raises(ValueError, match="generator already executing"):
        next(gen)
    with pytest.raises(StopIteration):
        next(gen)


@pytest.mark.parametrize("make", ["holding", "awaiting"])
def test_a_cycle_through_a_generator_is_freed(ct, make):
    class Box:
        pass
    refs = []
    for _ in range(200):
        box = Box()
        box.gen = getattr(ct, make)(box)
        refs.append(weakref.ref(box))
        del box
    gc.collect()
    assert sum(r() is not None for r in refs) == 0


def test_awaitable(ct):
    aw = ct.awaiting(42)
    assert isinstance(aw, collections.abc.Coroutine)
    assert aw.__await__() is aw
    assert asyncio.run(ct.awaiting("x")) == "x"

    async def outer():
        return await ct.awaiting(7)
    assert asyncio.run(outer()) == 7
    with pytest.raises(StopIteration) as stop:
        aw.send(None)
    assert stop.value.value == 42
    with pytest.raises(RuntimeError, match="cannot reuse already awaited coroutine"):
        aw.send(None)
    with pytest.raises(TypeError, match="just-started coroutine"):
        ct.awaiting(1).send(5)
    thrown = ct.awaiting(1)
    with pytest.raises(KeyError):
        thrown.throw(KeyError)
    closed = ct.awaiting(1)
    closed.close()


# ---- the registry metaclass maker ----

def test_registry_metaclass(ct):
    assert ct._KITS == {} and repr(ct.BaseKit) == str(ct.BaseKit) == "basekit"

    class FirstKit(ct.BaseKit):
        pass

    class Second_kit (ct.BaseKit):
        pass

    class Hidden(ct.BaseKit):
        @classmethod
        def usable(cls):
            return False

    assert list(ct._KITS) == ["firstkit", "second_kit"]
    assert ct.BaseKit.get_names() == ("firstkit", "second_kit")
    assert repr(FirstKit) == str(FirstKit) == "firstkit" and FirstKit().__name__ == "firstkit"
    assert ct.BaseKit.has_kit(" FIRSTKIT ") and not ct.BaseKit.has_kit("hidden")
    assert ct.BaseKit.has_kit(Hidden) and not ct.BaseKit.has_kit(int)
    with pytest.raises(ValueError) as caught:
        class firstKIT(ct.BaseKit):
            pass
    assert str(caught.value) == "Набор с именем firstkit уже существует"
    assert ct._KITS["firstkit"] is FirstKit

    class Spare(metaclass=ct.MetaKit):      # no BaseKit: the second registry
        @classmethod
        def usable(cls):
            return True
    assert ct._SPARES == {"spare": Spare}
    with pytest.raises(ValueError, match="Запас с именем spare уже существует"):
        class SPARE(metaclass=ct.MetaKit):
            usable = classmethod(lambda cls: True)


def test_registry_is_read_when_a_class_is_made(ct, monkeypatch):
    fresh = {}
    monkeypatch.setattr(ct, "_KITS", fresh)

    class Later(ct.BaseKit):
        pass
    assert fresh == {"later": Later}
    assert ct.BaseKit.get_names() == ("later",)


def test_registry_subclass_test_failure_passes(ct, monkeypatch):
    monkeypatch.setattr(ct, "BaseKit", Refusing)
    with pytest.raises(ZeroDivisionError):
        class Odd(metaclass=ct.MetaKit):
            usable = classmethod(lambda cls: True)


@pytest.fixture(scope="module")
def wheel(ct):
    class Wheel(ct.BasePart):
        pass
    return Wheel


def members(cls):
    return [name for name in vars(cls) if not name.startswith("__") or
            name in ("__new__", "__repr__", "__str__")]


def test_registry_members_start_with_the_maker(ct):
    assert members(ct.MetaPart) == ["__new__", "has_part", "get_names", "__repr__", "__str__"]
    assert members(ct.MetaKit) == ["__new__", "get_names", "has_kit", "__repr__", "__str__"]


def test_registry_refusal_names_the_class_as_written(ct, wheel):
    assert ct._PARTS == {"wheel": wheel} and ct.BasePart.get_names() == ("wheel",)
    with pytest.raises(ValueError) as caught:
        class WHEEL (ct.BasePart):
            pass
    assert str(caught.value) == "Деталь с именем WHEEL уже существует"
    with pytest.raises(ValueError, match="^Деталь с именем Wheel  уже существует$"):
        ct.MetaPart("Wheel ", (ct.BasePart,), {})
    assert ct._PARTS == {"wheel": wheel}


@pytest.mark.parametrize("name, expected", [
    ("wheel", True), ("WHEEL", False), (" wheel", False), ("wheel,wheel", False),
    ("nosuch", False), (("wheel",), True), ((), True), (["wheel", ["wheel"]], True),
    (["wheel", "nosuch"], False), (int, False), ("BasePart", False),
])
def test_exact_registry_check_takes_names_as_given(ct, wheel, name, expected):
    assert ct.BasePart.has_part(name) is expected


def test_exact_registry_check_of_classes(ct, wheel):
    assert ct.BasePart.has_part(wheel) is True and ct.BasePart.has_part(ct.BasePart) is True
    assert ct.BasePart.has_part([wheel, "wheel"]) is True
    with pytest.raises(TypeError):
        ct.BasePart.has_part(5)
    loop = ["wheel"]
    loop.append(loop)
    with pytest.raises(RecursionError):
        ct.BasePart.has_part(loop)


def test_exact_registry_check_reads_its_base_and_registry_when_asked(ct, wheel, monkeypatch):
    monkeypatch.setattr(ct, "_PARTS", {"spoke": wheel})
    assert ct.BasePart.has_part("spoke") and not ct.BasePart.has_part("wheel")
    monkeypatch.setattr(ct, "BasePart", int)
    assert wheel.has_part(bool) and not wheel.has_part(wheel)


def test_globals_missing_name(ct):
    assert ct.own("FIRST") == 1
    with pytest.raises(AttributeError, match="module '_commontest' has no attribute 'NOPE'"):
        ct.own("NOPE")


class CollidingKey:
    """A key of a module's namespace that collides with a name and cannot be
    compared: the look-up of that name fails."""
    def __init__(self, name):
        self.name = name

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        raise ZeroDivisionError("compared")


def test_globals_pass_an_error_of_the_look_up(ct):
    key = CollidingKey("BROKEN_LOOKUP")
    ct.__dict__[key] = 1
    try:
        with pytest.raises(ZeroDivisionError):
            ct.own("BROKEN_LOOKUP")
    finally:
        del ct.__dict__[key]
    assert ct.own("FIRST") == 1


def test_a_function_that_outlives_its_module_says_so():
    import importlib.util
    spec = importlib.util.find_spec("toolkin")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    fresh.get_api_data = lambda endpoint, timeout: b"[1]"
    get_api_json = fresh.get_api_json
    assert get_api_json("x") == [1]
    del fresh
    gc.collect()
    with pytest.raises(ReferenceError, match="module 'toolkin'"):
        get_api_json("x")


# ---- faults in the class builder and re-import ----

def test_class_builder_keeps_the_order_members_are_added(ct):
    cls = ct.class_of(["zeta", "alpha", "__bool__", "mid"],
                      [("__nonzero__", "__bool__"), ("omega", "alpha")])
    made = ("__module__", "__qualname__", "__dict__", "__weakref__", "__doc__")
    assert [name for name in vars(cls) if name not in made] == [
        "zeta", "alpha", "__bool__", "mid", "__nonzero__", "omega"]
    assert vars(cls)["omega"] is vars(cls)["alpha"] and cls().omega() == "alpha"


def test_a_cycle_through_a_guarded_repr_is_freed(ct):
    def shown(self):
        return "shown"
    cls = ct.class_with_repr(shown)
    assert repr(cls()) == "shown"
    shown.cls = cls  # the class holds its __repr__, which holds the class
    gone = weakref.ref(cls)
    del cls, shown
    gc.collect()
    assert gone() is None


@pytest.mark.parametrize("names, aliases, refusal", [
    (["one", "two", "one"], [], "member 'one' is added twice"),
    (["__module__"], [], "member '__module__' is added twice"),
    (["one", "two"], [("two", "one")], "member 'two' is added twice"),
    (["one"], [("two", "missing")], "member 'missing' is aliased before it is added"),
    (["one"], [("two", "three"), ("three", "one")],
     "member 'three' is aliased before it is added"),
], ids=["method", "class-own name", "alias over a member", "alias of nothing",
        "alias before its member"])
def test_class_builder_refuses_a_duplicate_or_missing_member(ct, names, aliases, refusal):
    with pytest.raises(ValueError) as caught:
        ct.class_of(names, aliases)
    assert str(caught.value) == "Ordered: " + refusal

def test_class_builder_under_failing_allocations(run_python):
    code = r"""
import _testcapi, _commontest
seen = set()
for start in range(1, 400):
    _testcapi.set_nomemory(start, start + 1)
    try:
        _commontest.build_class()
        outcome = "ok"
    except MemoryError:
        outcome = "MemoryError"
    except BaseException as e:
        outcome = type(e).__name__
    finally:
        _testcapi.remove_mem_hooks()
    seen.add(outcome)
print(sorted(seen))
"""
    env = {"PYTHONPATH": os.environ["TESSALY_HOME"] + "/testmodules"}
    out = run_python(code, env=env)
    assert out.returncode == 0, out.stderr
    # pybind11 itself reports some allocation failures as RuntimeError; a
    # NULL taken for a method would give SystemError or a crash.
    assert set(eval(out.stdout)) <= {"ok", "MemoryError", "RuntimeError"}, out.stdout


def test_failed_import_takes_its_catalogue_item_out(run_python):
    code = r"""
import os, sys
import parameter
os.environ["TESSALY_COMMONTEST_ITEM"] = "1"
os.environ["TESSALY_COMMONTEST_FAIL"] = "1"
try:
    import _commontest
except Exception as e:
    print("refused:", type(e).__name__)
print("left:", "KIT_ITEM" in parameter._CONFIG_ITEM_DATA)
del os.environ["TESSALY_COMMONTEST_FAIL"]
import _commontest
print("again:", "KIT_ITEM" in parameter._CONFIG_ITEM_DATA, next(_commontest.counter(2, [])))
"""
    env = {"PYTHONPATH": os.environ["TESSALY_HOME"] + "/testmodules"}
    out = run_python(code, env=env)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ["refused: ParameterError", "left: False", "again: True 0"]
