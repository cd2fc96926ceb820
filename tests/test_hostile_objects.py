"""Objects whose attribute look-ups raise, handed to the modules where Python
code can hand them: the error raised passes as it is, never as SystemError,
another module's message or an answer."""
import pytest

import dsl
import parameter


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


@pytest.mark.parametrize("call", [config_of_a_picky_type, url_through_a_failing_driver])
def test_the_look_ups_error_passes(call):
    with pytest.raises(ZeroDivisionError):
        call()
