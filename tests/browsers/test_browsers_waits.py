"""The wait primitives: none_abs, probe and list_untul, driven by plain
callables that count their calls."""
import pytest
from selenium.common.exceptions import NoSuchElementException, WebDriverException

import browsers


class Flaky:
    """Raises `error` for the first `failures` calls, then returns `value`."""

    def __init__(self, failures, value="ok", error=NoSuchElementException):
        self.failures, self.value, self.error, self.calls = failures, value, error, 0

    def __call__(self, *args):
        self.calls += 1
        if self.calls <= self.failures:
            raise self.error("not yet")
        return self.value


@pytest.fixture
def quick(config):
    config.WAIT_FREQUENCY = 0.01
    config.WAIT_TIMEOUT = 5.0
    return config


@pytest.mark.parametrize("value, default, result", [
    (None, 5.0, 5.0), (0, 5.0, 5.0), (0.0, 5.0, 5.0), (-0.0, 5.0, 5.0), (False, 5.0, 5.0),
    ("", 5.0, 5.0), ([], 5.0, 5.0), (-3, 5.0, 3), (-2.5, 5.0, 2.5), (True, 5.0, 1),
    ("abc", 5.0, "abc"), (7, 5.0, 7),
])
def test_none_abs(value, default, result):
    got = browsers.none_abs(value, default)
    assert got == result and type(got) is type(result)


def test_none_abs_default_is_zero():
    assert browsers.none_abs(None) == 0


def test_probe_returns_at_once(quick):
    post = Flaky(0)
    assert browsers.probe(Flaky(0, 42), NoSuchElementException, post_call=post) == 42
    assert post.calls == 0


def test_probe_retries_ignored_errors(quick):
    call = Flaky(3)
    assert browsers.probe(call, (NoSuchElementException,)) == "ok"
    assert call.calls == 4


def test_probe_with_frequency_zero_tries_once(quick):
    call = Flaky(1)
    with pytest.raises(NoSuchElementException):
        browsers.probe(call, NoSuchElementException, frequency=0)
    assert call.calls == 1


def test_probe_gives_the_last_ignored_error_after_the_deadline(quick):
    call = Flaky(10 ** 9)
    with pytest.raises(NoSuchElementException):
        browsers.probe(call, NoSuchElementException, wait_timeout=0.05)
    assert call.calls >= 2  # tries in the loop and once more after the deadline


def test_probe_passes_other_errors_at_once(quick):
    call = Flaky(5, error=ValueError)
    with pytest.raises(ValueError):
        browsers.probe(call, NoSuchElementException)
    assert call.calls == 1


def test_probe_post_call_between_tries(quick):
    order = []

    def call():
        order.append("call")
        if len(order) < 3:
            raise NoSuchElementException("x")
        return "done"

    assert browsers.probe(call, NoSuchElementException,
                          post_call=lambda: order.append("post")) == "done"
    assert order == ["call", "post", "call"]


def test_probe_skips_the_second_call_when_post_call_fails(quick):
    call = Flaky(1)
    post = Flaky(1)
    assert browsers.probe(call, NoSuchElementException, post_call=post) == "ok"
    assert (call.calls, post.calls) == (2, 1)


def test_list_untul_keeps_positions(quick):
    first, second, third = Flaky(0, 1), Flaky(2, 2), Flaky(0, 3)
    calls = [first, second, third]
    assert browsers.list_untul("driver", calls, 5) == [1, 2, 3]
    assert (first.calls, second.calls, third.calls) == (1, 3, 1)
    assert calls == [first, second, third]


@pytest.mark.parametrize("failures, pauses", [(0, 0), (2, 2)])
def test_list_untul_pauses_only_between_passes(quick, monkeypatch, failures, pauses):
    # Once every predicate has held the wait returns: no pause after the
    # pass that satisfied the last one.
    slept = []
    monkeypatch.setattr("time.sleep", slept.append)
    assert browsers.list_untul(None, [Flaky(0, 1), Flaky(failures, 2)], 5) == [1, 2]
    assert slept == [0.01] * pauses


def test_list_untul_leaves_none_for_what_never_held(quick):
    assert browsers.list_untul(None, [Flaky(0, 1), Flaky(10 ** 9)], 0.05) == [1, None]


def test_list_untul_empty_and_satisfied_false_values(quick):
    assert browsers.list_untul(None, [], 1) == []
    assert browsers.list_untul(None, [Flaky(0, None), Flaky(0, False)], 1) == [None, False]


def test_list_untul_single_pass(quick):
    calls = [Flaky(0, 1), Flaky(1), Flaky(0, 3)]
    assert browsers.list_untul(None, calls, 0) == [1, 3]
    assert browsers.list_untul(None, [Flaky(0, 1)], -1) == [1]


def test_list_untul_passes_the_driver_and_other_errors(quick):
    seen = []
    browsers.list_untul("drv", [seen.append], 1)
    assert seen == ["drv"]
    with pytest.raises(WebDriverException):
        browsers.list_untul(None, [Flaky(1, error=WebDriverException)], 1)
    assert browsers.list_untul(None, [Flaky(1, 9, error=WebDriverException)], 1,
                               ignor_except=(WebDriverException,)) == [9]


def test_list_untul_refuses_a_missing_timeout(quick):
    call = Flaky(0)
    with pytest.raises(TypeError):
        browsers.list_untul(None, [call], None)
    assert call.calls == 0
