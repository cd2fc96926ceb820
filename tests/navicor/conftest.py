import itertools

import pytest

from support.config_items import config  # noqa: F401

_names = itertools.count(1)


@pytest.fixture
def workers(monkeypatch):
    """A stand-in for the run engine's count of running workers, which the
    test sets."""
    import navicor
    running = [0]
    monkeypatch.setattr(navicor, "_WORKER_COUNT", lambda: running[0])

    def set_count(n):
        running[0] = n
    return set_count


@pytest.fixture
def unique_name():
    """A browser name no other test registers."""
    return lambda prefix="ext": "%s%d" % (prefix, next(_names))
