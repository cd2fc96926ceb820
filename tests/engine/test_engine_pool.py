"""The browser pool: a session per attempt, closed after it, or with
CONFIG.VACUUM cleaned and reused; the working directories emptied before a
run and the pooled sessions closed after it."""
import os
import threading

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


class NotedLock:
    """A lock that notes when it is held and that the pool is read under it."""

    def __init__(self):
        self.lock, self.notes = threading.Lock(), []

    def acquire(self):
        self.lock.acquire()
        self.notes.append("acquire")

    def release(self):
        self.notes.append(("release", dict(Manager._POOL_BROWSER)))
        self.lock.release()


def test_exit_reads_the_pool_under_the_lock_the_class_holds(monkeypatch):
    lock = NotedLock()
    monkeypatch.setattr(Manager, "_POOL_LOCK", lock)
    closing = Closing(PermissionError("busy"))
    monkeypatch.setattr(Manager, "_POOL_BROWSER", {"a": [closing]})
    Manager.exit()
    assert lock.notes == ["acquire", ("release", {"a": [closing]})]
    assert closing.tried and not lock.lock.locked()


SESSION = "0f6e1c2a-9b7d-4e3f-8a21-5c4d3b2a1f00"
LIVE = "7a1b2c3d-4e5f-4a6b-9c8d-7e6f5a4b3c2d"
UNMARKED = "11111111-2222-4333-8444-555555555555"
# Folders whose markers are no files: a named pipe and a folder.
PIPE_MARKED = "22222222-3333-4444-8555-666666666666"
FOLDER_MARKED = "33333333-4444-4555-8666-777777777777"
# File names that are not UTF-8, one of them of a marker's length.
ODD_NAMES = [os.fsdecode(b"\xff\xfe.txt"), os.fsdecode(b"." + b"\xff" * 36 + b".lock")]


def test_start_removes_only_the_session_folders_no_run_holds(config, tmp_path):
    import fcntl
    download, cache = tmp_path / "download", tmp_path / "cache"
    for folder in (download, cache):
        (folder / SESSION / "deep").mkdir(parents=True)
        (folder / ("." + SESSION + ".lock")).write_text("")
        (folder / LIVE).mkdir()
        (folder / LIVE / "report.csv").write_text("1")
        (folder / ("." + LIVE + ".lock")).write_text("")
        (folder / UNMARKED).mkdir()          # named like one, but no run made it
        for name in (PIPE_MARKED, FOLDER_MARKED):
            (folder / name).mkdir()
        os.mkfifo(folder / ("." + PIPE_MARKED + ".lock"))
        (folder / ("." + FOLDER_MARKED + ".lock")).mkdir()
        (folder / "notes.txt").write_text("x")
        (folder / "sub" / "deep").mkdir(parents=True)
        (folder / ".x.lock").write_text("")
        for odd in ODD_NAMES:  # names that are no text: no marker either
            (folder / odd).write_text("")
    held = [open(folder / ("." + LIVE + ".lock")) for folder in (download, cache)]
    for f in held:
        fcntl.flock(f, fcntl.LOCK_EX)        # a live run's session
    try:
        config(DOWNLOAD_DIR=str(download), CACHE_DIR=str(cache))
        Manager.start()
    finally:
        for f in held:
            f.close()
    odd_markers = [PIPE_MARKED, "." + PIPE_MARKED + ".lock", FOLDER_MARKED,
                   "." + FOLDER_MARKED + ".lock"]
    kept = sorted([LIVE, "." + LIVE + ".lock", UNMARKED, "notes.txt", "sub", ".x.lock",
                   *ODD_NAMES, *odd_markers])
    for folder in (download, cache):
        assert sorted(os.listdir(folder)) == kept
        assert (folder / LIVE / "report.csv").read_text() == "1"
    # Once its run has ended, the lock is gone: the next run removes it.
    config(DOWNLOAD_DIR="", CACHE_DIR=str(cache))
    Manager.start()
    assert sorted(os.listdir(cache)) == sorted([UNMARKED, "notes.txt", "sub", ".x.lock",
                                                *ODD_NAMES, *odd_markers])
    assert LIVE in os.listdir(download)
    # A missing folder is made; a path that cannot be a folder is a setup error.
    config(CACHE_DIR=str(tmp_path / "missing"))
    Manager.start()
    assert os.listdir(tmp_path / "missing") == []
    config(CACHE_DIR=str(cache / "notes.txt"))
    with pytest.raises(errors.ParameterError, match="^Каталог CACHE_DIR недоступен: .*File exists"):
        Manager.start()
    assert (cache / "notes.txt").read_text() == "x"


def test_start_keeps_the_folders_of_a_live_session(chrome, config, tmp_path):
    config(DOWNLOAD_DIR=str(tmp_path / "d"), CACHE_DIR=str(tmp_path / "c"))
    import browsers
    session = browsers.Browser("chrome")
    extension = session._browser_obj
    folders = [extension.download_dir, extension.cache_dir]
    try:
        Manager.start()
        assert all(map(os.path.isdir, folders))
    finally:
        session.sync_close()
    # Quitting removes the folders and their markers.
    assert os.listdir(tmp_path / "d") == [] and os.listdir(tmp_path / "c") == []
