"""Objects whose attribute look-ups or iteration raise, handed to the modules
where Python code can hand them: the error raised passes as it is, never as
SystemError, another module's message or an answer."""
import pytest

import dsl
import errors
import parameter
import toolkin


class RefusingKeys(type):
    @property
    def keys(cls):
        raise ZeroDivisionError("keys")


class Picky(metaclass=RefusingKeys):
    pass


class MessageRefuses(Exception):
    @property
    def message(self):
        raise ZeroDivisionError("message")


class FailingBrowser:
    def __bool__(self):
        return True

    def get_url(self, url, timeout):
        raise MessageRefuses("driver says no")


class IterRefuses:
    def __iter__(self):
        raise ZeroDivisionError("iter")


class ReturnsIterRefuses(FailingBrowser):
    def get_url(self, url, timeout):
        return IterRefuses()


def config_of_a_picky_type():
    items = dict(parameter._CONFIG_ITEM_DATA)
    try:
        parameter.ItemConfig.registrator(parameter.ItemConfig("HOSTILE_PICKY", Picky, Picky()))
        parameter.CONFIG["HOSTILE_PICKY"] = Picky()
    finally:
        parameter._CONFIG_ITEM_DATA.clear()
        parameter._CONFIG_ITEM_DATA.update(items)
        parameter._CONFIG_DATA.pop("HOSTILE_PICKY", None)


def url_through_a_failing_driver():
    dsl.URL("/x")(FailingBrowser())


def pairs_that_refuse_iteration():
    toolkin.format_list([IterRefuses()])


@pytest.mark.parametrize("call", [config_of_a_picky_type, url_through_a_failing_driver,
                                  pairs_that_refuse_iteration])
def test_the_look_ups_error_passes(call):
    with pytest.raises(ZeroDivisionError):
        call()


def test_a_load_result_that_refuses_iteration_is_fatal_with_its_error():
    # Every failure of a load is fatal; it carries the error raised.
    with pytest.raises(errors.FatalError) as caught:
        dsl.URL("/x")(ReturnsIterRefuses())
    assert caught.value.args == ("iter",)


class ReadTooFar(Exception):
    pass


def three_then_refuses():
    """Three items, then an error: the interpreter reads no further than one
    item past the names it fills, so `a, b = ...` never meets the error."""
    yield from (1, 2, 3)
    raise ReadTooFar()


def interpreter_pair(value):
    try:
        first, second = value
    except Exception as e:
        return type(e), str(e)
    return first, second


def window_size_of(value):
    import types

    import browsers
    browsers.Browser.start_test(types.SimpleNamespace(), types.SimpleNamespace(size=value))


def parameter_set_of(value):
    import grammel
    grammel._pre_loader()
    try:
        t = grammel.TEST["unpacking"](grammel.PRINT("a"))
        t._parameter.append(value)
        return t.parameters
    finally:
        grammel._pre_loader()


@pytest.mark.parametrize("take", [
    parameter.valid_size,
    lambda v: toolkin.format_list([v]),
    window_size_of,
    parameter_set_of,
], ids=["window-size-check", "listed-pairs", "session-window-size", "test-parameter-set"])
@pytest.mark.parametrize("make", [
    lambda: 5, lambda: (1,), lambda: (1, 2, 3), three_then_refuses,
], ids=["not-iterable", "short", "long", "endless"])
def test_pairs_are_taken_apart_as_the_interpreter_does(take, make):
    expected = interpreter_pair(make())
    with pytest.raises(expected[0]) as info:
        take(make())
    assert str(info.value) == expected[1]
