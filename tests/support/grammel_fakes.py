"""Stand-ins for what grammel's lazy values and statements meet while a test
runs: values that change over time, commands with a chosen wait, and a
browser object that answers get_test()."""
import time
from contextlib import contextmanager

import grammel


class Timed(grammel.Lazy):
    """A lazy value that gives `before` until `delay` seconds after it was
    made, then `after`; counts its reads."""

    def __init__(self, before, after=None, delay=None):
        super().__init__(before)
        self.after = after
        self.delay = delay
        self.start = time.monotonic()
        self.reads = 0

    def get_data(self):
        self.reads += 1
        if self.delay is not None and time.monotonic() - self.start >= self.delay:
            return self.after
        return self._data


class Named(grammel.Lazy):
    """A plain lazy value that prints as its name (V, W, ...)."""

    def __init__(self, name="V", data=None):
        super().__init__(data)
        self.name = name

    def __repr__(self):
        return self.name


class Command(grammel.WebDSL):
    """A command with a chosen wait that keeps a chosen value as its result."""

    def __init__(self, value=None, wait=0, raises=None):
        self.value = value
        self.wait = wait
        self.raises = raises
        self._data = None

    def timeout(self):
        return self.wait

    def __call__(self, browser):
        if self.raises is not None:
            raise self.raises
        self._data = self.value

    def get_data(self):
        return self._data

    def debug_data(self):
        return [("Команда", self.value)]

    def message(self):
        return ["from command"]

    def warning_data(self):
        return [("warned", "")]

    def __repr__(self):
        return "K"


class Test:
    def __init__(self, scope):
        self.scope = scope


class Browser:
    """Answers get_test() with a test whose scope is the given data scope."""

    def __init__(self, scope_name="fake-run"):
        self.test = Test(grammel.SCOPE(scope_name))

    def get_test(self):
        return self.test


class ChangingBrowser(Browser):
    """A browser object whose page value is `before` until `delay` seconds
    after it was made, then `after`; counts its reads."""

    def __init__(self, before, after=None, delay=None, scope_name="fake-run"):
        super().__init__(scope_name)
        self.value = Timed(before, after, delay)

    def read(self):
        return self.value.get_data()

    @property
    def reads(self):
        return self.value.reads


class READ(grammel.WebDSL):
    """A getter command: reads the browser's page value and keeps it."""

    def __call__(self, browser):
        self._data = browser.read()

    def get_data(self):
        return self._data


@contextmanager
def waits(timeout, frequency=0.01):
    """CONFIG.WAIT_TIMEOUT and CONFIG.WAIT_FREQUENCY for a block of a test."""
    config = grammel.CONFIG
    old = (config.WAIT_TIMEOUT, config.WAIT_FREQUENCY)
    config.WAIT_TIMEOUT = timeout
    config.WAIT_FREQUENCY = frequency
    try:
        yield
    finally:
        config.WAIT_TIMEOUT, config.WAIT_FREQUENCY = old


def timed(fn, *args):
    """(result, seconds) of one call."""
    start = time.monotonic()
    result = fn(*args)
    return result, time.monotonic() - start
