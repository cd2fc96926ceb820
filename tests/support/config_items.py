"""Configuration items set for one test and put back afterwards."""
import pytest


def restoring_setter():
    """Yields an object whose attributes set CONFIG items (`setter.NAME = value`);
    afterwards the old values are put back, last set first."""
    from parameter import CONFIG
    saved = {}

    class Setter:
        def __setattr__(self, name, value):
            if name not in saved:
                saved[name] = getattr(CONFIG, name)
            setattr(CONFIG, name, value)

    yield Setter()
    for name, value in reversed(list(saved.items())):
        setattr(CONFIG, name, value)


@pytest.fixture
def config():
    """Sets configuration items for one test (`config(NAME=value)`); the stored
    values are put back as they were, and an item that was never set is unset
    again."""
    import parameter
    stored = dict(parameter._CONFIG_DATA)

    def put(**items):
        for name, value in items.items():
            setattr(parameter.CONFIG, name, value)
    yield put
    parameter._CONFIG_DATA.clear()
    parameter._CONFIG_DATA.update(stored)


@pytest.fixture
def tests_path():
    """Sets the tests folder for one test (the store keeps it once set)."""
    import parameter
    stored = parameter._CONFIG_DATA
    present, saved = "TEST_CONFIG_PATH" in stored, stored.get("TEST_CONFIG_PATH")

    def set_path(path):
        stored["TEST_CONFIG_PATH"] = str(path)
    yield set_path
    if present:
        stored["TEST_CONFIG_PATH"] = saved
    else:
        stored.pop("TEST_CONFIG_PATH", None)
