import pytest

import parameter


@pytest.fixture
def store():
    """The configuration module, with its registry and values put back as they
    were when the test ends."""
    items = dict(parameter._CONFIG_ITEM_DATA)
    values = dict(parameter._CONFIG_DATA)
    yield parameter
    parameter._CONFIG_ITEM_DATA.clear()
    parameter._CONFIG_ITEM_DATA.update(items)
    parameter._CONFIG_DATA.clear()
    parameter._CONFIG_DATA.update(values)
