"""Fixtures of the grammel suites: empty test-model registries and
configuration items set for one test."""
import pytest

import grammel

from support.config_items import config  # noqa: F401


@pytest.fixture
def fresh_registries():
    """Empty registries of tests, scripts and scopes before and after a test."""
    grammel._pre_loader()
    yield
    grammel._pre_loader()
