"""Fixtures of the grammel suites: empty test-model registries and
configuration items set for one test."""
import pytest

import grammel
import parameter


@pytest.fixture
def fresh_registries():
    """Empty registries of tests, scripts and scopes before and after a test."""
    grammel._pre_loader()
    yield
    grammel._pre_loader()


@pytest.fixture
def config():
    """Sets configuration items for one test; the stored values are put back
    as they were, and an item that was never set is unset again."""
    stored = dict(parameter._CONFIG_DATA)

    def put(**items):
        for name, value in items.items():
            setattr(parameter.CONFIG, name, value)
    yield put
    parameter._CONFIG_DATA.clear()
    parameter._CONFIG_DATA.update(stored)
