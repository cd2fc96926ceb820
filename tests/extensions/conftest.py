import pytest

from support.config_items import config  # noqa: F401
from support.extension_loader import load_extension


@pytest.fixture(scope="session")
def grid_extension(tessaly_home):
    """The installed Selenium Grid server extension, imported once per test
    session under the name `grid`."""
    return load_extension(tessaly_home / "extensions" / "grid.py", "grid")


def running_grid(**options):
    from support import grid
    why = grid.missing()
    if why:
        pytest.skip(why)
    server = grid.Grid(**options)
    try:
        server.wait_ready()
        yield server
    finally:
        server.stop()


@pytest.fixture
def selenium_grid():
    """A running Selenium Grid standalone server; stopped, with every browser
    it started, when the test ends."""
    yield from running_grid()


@pytest.fixture
def downloads_grid():
    """A running Grid whose node keeps the downloads of the sessions that ask
    for it."""
    yield from running_grid(managed_downloads=True)
