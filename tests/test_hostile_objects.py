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
