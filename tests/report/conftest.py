import pytest

import parameter
import report


@pytest.fixture
def config():
    """CONFIG with its values put back as they were when the test ends."""
    values = dict(parameter._CONFIG_DATA)
    yield parameter.CONFIG
    parameter._CONFIG_DATA.clear()
    parameter._CONFIG_DATA.update(values)


@pytest.fixture
def debug(config):
    config.DEBUG = True
    return config


@pytest.fixture
def console():
    return report.Console()


@pytest.fixture
def shown(capsys):
    """What has been written to standard output since the last call."""
    return lambda: capsys.readouterr().out
