import itertools
import sys
import types

import pytest

from parameter import CONFIG

_names = itertools.count(1)


@pytest.fixture
def config():
    """Sets CONFIG items for one test (`config.NAME = value`) and puts the
    values back afterwards."""
    saved = {}

    class Setter:
        def __setattr__(self, name, value):
            if name not in saved:
                saved[name] = getattr(CONFIG, name)
            setattr(CONFIG, name, value)

    yield Setter()
    for name, value in reversed(list(saved.items())):
        setattr(CONFIG, name, value)


@pytest.fixture
def workers(monkeypatch):
    """A stand-in run engine whose count of running workers the test sets."""
    def loop():
        pass
    loop.process_counter = 0
    monkeypatch.setitem(sys.modules, "engine", types.SimpleNamespace(loop=loop))

    def set_count(n):
        loop.process_counter = n
    return set_count


@pytest.fixture
def unique_name():
    """A browser name no other test registers."""
    return lambda prefix="ext": "%s%d" % (prefix, next(_names))
