import pytest

from support.config_items import config  # noqa: F401
from support.extension_loader import load_extension
from support.markers import starts_browser

GRID = "seleniumgrid"  # the name the extension registers under


@pytest.fixture(scope="session")
def grid_module(tessaly_home):
    """The installed Selenium Grid server extension, imported once per test
    session under the name `grid`; its import registers it, and that
    registration is taken back (`grid_extension` registers it per test)."""
    import hostrel
    module = load_extension(tessaly_home / "extensions" / "grid.py", "grid")
    if hostrel._SERVERS.get(GRID) is module.SeleniumGrid:
        del hostrel._SERVERS[GRID]
    return module


@pytest.fixture
def grid_extension(grid_module):
    """The Grid extension, registered as a server for one test only: left
    registered, it would be asked about every executor address of the tests
    that follow in this process (an unresolvable host costs them 10-15 s)."""
    import hostrel
    if GRID not in hostrel._SERVERS:
        hostrel._SERVERS[GRID] = grid_module.SeleniumGrid
    yield grid_module
    if hostrel._SERVERS.get(GRID) is grid_module.SeleniumGrid:
        del hostrel._SERVERS[GRID]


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
@starts_browser
def selenium_grid():
    """A running Selenium Grid standalone server; stopped, with every browser
    it started, when the test ends."""
    yield from running_grid()


@pytest.fixture
@starts_browser
def downloads_grid():
    """A running Grid whose node keeps the downloads of the sessions that ask
    for it."""
    yield from running_grid(managed_downloads=True)
