import importlib.util
import sys

import pytest


@pytest.fixture(scope="session")
def grid_extension(tessaly_home):
    """The installed Selenium Grid server extension, imported once per test
    session under the name `grid`."""
    if "grid" in sys.modules:
        return sys.modules["grid"]
    path = tessaly_home / "extensions" / "grid.py"
    spec = importlib.util.spec_from_file_location("grid", path)
    module = importlib.util.module_from_spec(spec)
    sys.modules["grid"] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        del sys.modules["grid"]
        raise
    return module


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
