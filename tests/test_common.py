"""The shared C++ helpers, proved through a module built only for the tests."""
import sys
import threading
import time
import traceback
import types

import pytest

import errors


@pytest.fixture(scope="module")
def ct():
    import _commontest
    return _commontest


def test_class_built_by_metaclass(ct):
    assert type(ct.Thing) is ct.Meta
    assert ct.Meta.__bases__ == (type,)
    assert ct.MADE["Thing"] is ct.Thing
    assert ct.Thing.__module__ == "_commontest" and ct.Thing.__qualname__ == "Thing"
    t = ct.Thing(21)
    assert t.__dict__ == {"x": 21}
    assert t.double() == 42
    assert ct.Thing().x == 2
    assert ct.Thing(x=5).value == 5


def test_static_class_methods_property_alias_value(ct):
    assert ct.Thing.twice(4) == 8 and ct.Thing(1).twice("ab") == "abab"
    made = ct.Thing.make(7)
    assert type(made) is ct.Thing and made.x == 7
    assert ct.Thing.__dict__["__str__"] is ct.Thing.__dict__["describe"]
    assert str(ct.Thing(3)) == "Thing(3)"
    assert ct.Thing.KIND == "thing"
    assert ct.Thing.value.__doc__ == "the value"
    with pytest.raises(AttributeError):
        ct.Thing(1).value = 3


def test_subclass_from_python_goes_through_metaclass(ct):
    class Sub(ct.Thing):
        def double(self):
            return "sub"
    assert ct.MADE["Sub"] is Sub
    assert Sub(1).double() == "sub" and Sub(4).value == 4


def test_raise_by_name_keeps_one_argument(ct):
    with pytest.raises(errors.VarError) as info:
        ct.raise_named("VarError", (1, 2))
    assert info.value.args == ((1, 2),)
    with pytest.raises(KeyError) as info:
        ct.raise_builtin_key((3, 4))
    assert info.value.args == ((3, 4),)
    with pytest.raises(AttributeError):
        ct.raise_named("NoSuchError", "x")


def test_format_exc_matches_traceback(ct):
    def boom():
        raise ValueError("плохо")
    text = ct.format_caught(boom)
    try:
        boom()
    except ValueError:
        expected = traceback.format_exc()
    assert text.startswith("Traceback (most recent call last):")
    assert text.endswith("ValueError: плохо\n")
    assert text.splitlines()[-3:] == expected.splitlines()[-3:]
    assert ct.format_caught(lambda: None) is None


def test_format_exc_lets_interrupts_pass(ct):
    def stop():
        raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        ct.format_caught(stop)


def worker_runs_during(nap, seconds):
    """Whether a thread makes progress while nap(seconds) runs in this one:
    it must note a moment well inside the nap, before the nap is over."""
    napping_since, noted = [], []
    stop = threading.Event()

    def worker():
        while not stop.is_set():
            now = time.monotonic()
            if napping_since and now >= napping_since[0] + seconds / 4:
                noted.append(now)
                return

    thread = threading.Thread(target=worker)
    thread.start()
    try:
        napping_since.append(time.monotonic())
        took = nap(seconds)
        ended = time.monotonic()
    finally:
        stop.set()
        thread.join()
    return took, bool(noted) and noted[0] < ended - seconds / 4


def test_sleep_releases_the_gil(ct):
    took, ran = worker_runs_during(ct.nap, 0.4)
    assert took >= 0.4 and ran
    assert ct.nap(-1) >= 0
    assert abs(ct.wall() - time.time()) < 5


def test_a_sleep_that_holds_the_gil_is_caught():
    # The check above, against a C sleep that keeps the lock (ctypes.PyDLL).
    import ctypes
    usleep = ctypes.PyDLL(None).usleep

    def held(seconds):
        start = time.monotonic()
        usleep(int(seconds * 1e6))
        return time.monotonic() - start
    took, ran = worker_runs_during(held, 0.4)
    assert took >= 0.4 and not ran


def test_recursion_guard(ct):
    assert ct.depth([[[]], []]) == 3
    loop = []
    loop.append(loop)
    with pytest.raises(RecursionError):
        ct.depth(loop)


def test_iterator(ct):
    it = ct.count_to(3)
    assert iter(it) is it
    assert list(it) == [0, 1, 2]
    assert list(it) == []
    assert next(ct.count_to(5)) == 0


def test_failed_initialisation_leaves_nothing(run_python):
    code = r"""
import os, sys, types
probe = types.ModuleType("registry_probe"); probe.REG = {}
sys.modules["registry_probe"] = probe
os.environ["TESSALY_COMMONTEST_FAIL"] = "1"
import errors
try:
    import _commontest
except errors.ParameterError as e:
    print("refused:", e)
print("left:", probe.REG, "_commontest" in sys.modules)
del os.environ["TESSALY_COMMONTEST_FAIL"]
import _commontest
print("again:", probe.REG, _commontest.FIRST, _commontest.Thing(3).double())
"""
    import os
    env = {"PYTHONPATH": os.environ["TESSALY_HOME"] + "/testmodules"}
    out = run_python(code, env=env)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "refused: initialisation refused",
        "left: {} False",
        "again: {'commontest': 'registered'} 1 6",
    ]


def test_module_is_multi_phase(ct):
    import importlib.util
    spec = importlib.util.find_spec("_commontest")
    fresh = importlib.util.module_from_spec(spec)
    assert not hasattr(fresh, "Thing")      # created, not yet executed
    spec.loader.exec_module(fresh)
    assert fresh.Thing is not ct.Thing      # a second, independent module object
