import pytest

import report
from support.config_items import config  # noqa: F401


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
