"""A module object that is dropped is freed with what it holds, also a second
one made from the same library: its functions reach it through nothing the
garbage collector cannot see."""
import pytest

# The modules of which a second object can be made (the others register
# catalogue entries that exist once).
MODULES = ["toolkin", "quillet", "parameter", "hostrel", "browsers", "dsl", "engine", "errors",
           "grammel"]

DROP = r"""
import gc, importlib, importlib.util, sys, weakref
name = sys.argv[1]
importlib.import_module(name)


class Sentinel:
    pass


def drop_one():
    spec = importlib.util.find_spec(name)
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    fresh.sentinel = Sentinel()
    return weakref.ref(fresh.sentinel), weakref.ref(fresh)


refs = [drop_one() for _ in range(3)]
gc.collect()
print(sum(s() is not None for s, _ in refs), sum(m() is not None for _, m in refs))
"""


@pytest.mark.parametrize("name", MODULES)
def test_a_dropped_second_module_object_is_freed(run_python, name):
    done = run_python(DROP, name)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["0", "0"]


HELD_RING = r"""
import gc, importlib.util, weakref
import engine


class Sentinel:
    pass


def drop_one():
    spec = importlib.util.find_spec("engine")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    # A ring through what the module function holds: the source class that
    # thread_counter keeps refers back to the function.
    source = type(fresh.thread_counter.counter)
    source.maker = fresh.thread_counter
    source.sentinel = Sentinel()
    return weakref.ref(source.sentinel)


refs = [drop_one() for _ in range(3)]
gc.collect()
print(sum(s() is not None for s in refs))
"""


def test_what_a_module_function_holds_is_seen_by_the_collector(run_python):
    done = run_python(HELD_RING)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["0"]
