"""Configuration items set for one test and put back afterwards."""
import pytest


class ConfigItems:
    """Sets CONFIG items: `items.NAME = value`, several at once with
    `items(NAME=value, ...)`, and `items.unset(NAME)` for the item's default.
    Reading `items.NAME` reads CONFIG."""

    def __init__(self, config, store):
        object.__setattr__(self, "_config", config)
        object.__setattr__(self, "_store", store)

    def __setattr__(self, name, value):
        setattr(self._config, name, value)

    def __getattr__(self, name):
        return getattr(self._config, name)

    def __call__(self, **items):
        for name, value in items.items():
            setattr(self._config, name, value)

    def unset(self, name):
        self._store.pop(name, None)


def config_items():
    """Yields a ConfigItems; afterwards the store of values is put back as it
    was, so an item that held its default holds it again (an empty address
    set from text would read "http:/"), whatever the test set, also through
    CONFIG itself."""
    import parameter
    store = parameter._CONFIG_DATA
    saved = dict(store)
    yield ConfigItems(parameter.CONFIG, store)
    store.clear()
    store.update(saved)


@pytest.fixture
def config():
    """Sets CONFIG items for one test (see ConfigItems) and puts them back."""
    yield from config_items()


@pytest.fixture
def settings():
    """The same as `config`, under the name the page suites use."""
    yield from config_items()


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
