"""The browser pool: a session per attempt, closed after it, or with
CONFIG.VACUUM cleaned and reused; the working directories emptied before a
run and the pooled sessions closed after it."""
import os

import pytest

import engine
import errors
import parameter
from support.engine_browsers import HAS_SESSION

Manager = engine.BrowserManager


@pytest.fixture
def pool_closed():
    """Whatever a test leaves in the pool is closed when it ends."""
    yield
    for sessions in Manager._POOL_BROWSER.values():
        for session in sessions:
            if session:
                session.sync_close()


@pytest.fixture
def chrome(session, pool_closed):
    """The chrome extension is ready (the `session` fixture made one)."""
    return session


def test_without_pooling_every_attempt_has_its_own_session(chrome, config):
    config(VACUUM=False)
    with Manager("chrome") as first:
        assert type(first).__name__ == "Browser" and first
    with Manager("chrome") as second:
        assert second is not first
    assert not first and not second and Manager._POOL_BROWSER == {}
    Manager.exit()


def test_without_pooling_an_error_closes_the_session(chrome, config):
    config(VACUUM=False)
    with pytest.raises(ZeroDivisionError):
        with Manager("chrome") as browser:
            1 / 0
    assert not browser


def test_pooled_session_is_cleaned_and_reused(chrome, config, site):
    config(VACUUM=True, BASE_URL=site.base_url + "/next")
    manager = Manager("chrome")
    with manager as proxy:
        assert proxy is manager and proxy.is_web_browser() and proxy
        assert not isinstance(proxy, type(chrome))
        proxy.get_url(site.base_url + "/cookie")
        assert proxy.get_cookies()
        session = manager._browser
    assert not manager and manager.is_web_browser() is False
    with pytest.raises(AttributeError):
        manager.url
    assert Manager._POOL_BROWSER == {"chrome": [session]}
    with Manager("chrome") as again:
        assert again._browser is session
        # Cleaned: no cookies, and the base URL opened.
        assert again.get_cookies() == {} and again.title == "Дальше"
    # Unset (the item's own reader turns "" into an address).
    parameter._CONFIG_DATA.pop("BASE_URL", None)
    with pytest.raises(KeyError):
        with Manager("chrome") as again:
            assert again._browser is session
            raise KeyError("body failed")
    assert Manager._POOL_BROWSER["chrome"] == [session] and session
    Manager.exit()
    assert Manager._POOL_BROWSER == {"chrome": [session]} and not session


def test_last_handed_back_is_taken_first_and_closed_ones_are_dropped(chrome, config):
    config(VACUUM=True)
    a, b = Manager("chrome"), Manager("chrome")
    first, second = a._browser, b._browser
    a.__exit__(None, None, None)
    b.__exit__(None, None, None)
    assert Manager._POOL_BROWSER["chrome"] == [first, second]
    assert Manager("chrome")._browser is second
    first.sync_close()
    third = Manager("chrome")
    assert third._browser is not first and third._browser
    assert Manager._POOL_BROWSER["chrome"] == []
    third._browser.sync_close()
    # A session closed during its attempt (a stopped test) is not listed.
    third.__exit__(None, None, None)
    assert Manager._POOL_BROWSER["chrome"] == [] and not third
    second.sync_close()


def test_a_session_that_cannot_be_cleaned_is_replaced(chrome, config):
    config(VACUUM=True)
    manager = Manager("chrome")
    broken = manager._browser
    # The window is gone: cleaning it raises a WebDriver error.
    broken.get_driver().close()
    manager.__exit__(None, None, None)
    listed = Manager._POOL_BROWSER["chrome"]
    assert len(listed) == 1 and listed[0] is not broken and listed[0] and not broken
    Manager.exit()


class Closing:
    """A listed session whose closing fails."""

    def __init__(self, error):
        self.error = error
        self.tried = False

    def __bool__(self):
        return True

    async def close(self, vacuum=True):
        self.tried = True
        raise self.error


def test_exit_closes_every_session_even_when_one_fails():
    refused, broken, last = (Closing(PermissionError("busy")), Closing(OSError("gone")),
                             Closing(PermissionError("busy")))
    Manager._POOL_BROWSER.update({"a": [refused, broken], "b": [last]})
    with pytest.raises(OSError, match="gone"):
        Manager.exit()
    assert refused.tried and broken.tried and last.tried


def test_start_empties_the_working_directories(config, tmp_path):
    download, cache = tmp_path / "download", tmp_path / "cache"
    for folder in (download, cache):
        (folder / "session" / "deep").mkdir(parents=True)
        (folder / "file.txt").write_text("x")
    config(DOWNLOAD_DIR=str(download), CACHE_DIR=str(cache))
    Manager.start()
    assert os.listdir(download) == [] and os.listdir(cache) == []
    config(DOWNLOAD_DIR="", CACHE_DIR=str(cache))
    (download / "kept").write_text("x")
    Manager.start()
    assert os.listdir(download) == ["kept"]
    # A missing folder is made; a path that cannot be a folder is a setup error.
    config(CACHE_DIR=str(tmp_path / "missing"))
    Manager.start()
    assert os.listdir(tmp_path / "missing") == []
    config(CACHE_DIR=str(download / "kept"))
    with pytest.raises(errors.ParameterError, match="^Каталог CACHE_DIR недоступен: .*File exists"):
        Manager.start()
    assert (download / "kept").read_text() == "x"
