import itertools
import sys
import types

import pytest

from support.config_items import restoring_setter

_names = itertools.count(1)


@pytest.fixture
def config():
    """Sets CONFIG items for one test (`config.NAME = value`) and puts the
    values back afterwards."""
    yield from restoring_setter()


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
