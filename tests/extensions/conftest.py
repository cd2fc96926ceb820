import pytest

from support.extension_loader import load_extension


@pytest.fixture(scope="session")
def grid_extension(tessaly_home):
    """The installed Selenium Grid server extension, imported once per test
    session under the name `grid`."""
    return load_extension(tessaly_home / "extensions" / "grid.py", "grid")


@pytest.fixture
def selenium_grid():
    """A running Selenium Grid standalone server; stopped, with every browser
    it started, when the test ends."""
    from support import grid
    why = grid.missing()
    if why:
        pytest.skip(why)
    server = grid.Grid()
    try:
        server.wait_ready()
        yield server
    finally:
        server.stop()
