"""Sessions opened, bound, resized and closed for real: headless Chromium
through the "chrome" extension. Closing leaves no process and no folder."""
import asyncio
import os

import pytest

import browsers
import errors
from support.processes import running


@pytest.fixture
def chrome(headless_chrome, no_leftover_browsers):
    return headless_chrome


@pytest.fixture
def session(chrome):
    made = browsers.Browser("chrome")
    yield made
    if made:
        made.sync_close()


def test_a_new_session(session):
    assert session and session.__nonzero__() is True
    assert session.get_test() is None
    assert session._handles == session.get_driver().window_handles
    assert session.browser_name == "chrome"
    assert session.browser_version == session._browser_obj.version
    assert session.get_links() == {}
    assert session.get_driver().timeouts.script == 30


def test_the_name_is_lowered_and_stripped(chrome):
    session = browsers.Browser(name="  CHROME\t")
    try:
        assert session.browser_name == "chrome"
    finally:
        session.sync_close()


def test_an_unknown_browser_starts_nothing(chrome):
    with pytest.raises(errors.BrowserError):
        browsers.Browser("no-such-browser")


def test_a_failed_log_in_quits_the_started_browser(chrome, config, temp_entries):
    before = temp_entries()
    config.AUTH_METHOD = "BASE"
    config.AUTH_URL = "http://127.0.0.1:9/"
    config.AUTH_USER = ""
    config.AUTH_PASSWD = "secret"
    with pytest.raises(errors.AuthError):
        browsers.Browser("chrome")
    # no_leftover_browsers checks the processes; the folders went with them
    assert temp_entries() <= before


@pytest.mark.parametrize("size, command", [
    ("maximize", "maximize_window"), ("fullscreen", "fullscreen_window"),
    ("minimize", "minimize_window"), ((900, 600), "set_window_size")])
def test_start_test_sizes_then_binds(session, fake_test, size, command, monkeypatch):
    driver = session.get_driver()
    calls = []
    for name in ("maximize_window", "fullscreen_window", "minimize_window", "set_window_size"):
        real = getattr(driver, name)
        monkeypatch.setattr(driver, name,
                            lambda *a, _n=name, _r=real: (calls.append((_n, a)), _r(*a))[1])
    test = fake_test(size)
    session.start_test(test)
    assert [c[0] for c in calls] == [command] and session.get_test() is test
    if command == "set_window_size":
        assert calls[0][1] == (900, 600)
        assert driver.get_window_size() == {"width": 900, "height": 600}


def test_a_failing_window_command_keeps_the_old_binding(session, fake_test):
    first = fake_test((800, 600))
    session.start_test(first)
    with pytest.raises(ValueError):
        session.start_test(fake_test((1, 2, 3)))
    with pytest.raises(TypeError):
        session.start_test(fake_test(None))
    assert session.get_test() is first


def test_history(session, site):
    session.get_driver().get(site.url("/"))
    session.get_driver().get(site.url("/page"))
    assert session.back() is None and session.title == "Главная"
    assert session.forward() is None and session.title == "Page"
    assert session.refresh() is None and session.title == "Page"


def test_sync_close(session, fake_test, chrome):
    test = fake_test((800, 600))
    session.start_test(test)
    extension = session._browser_obj
    folders = [extension.download_dir, extension.cache_dir, extension.temp_dir]
    assert all(map(os.path.isdir, folders))
    assert session.sync_close() is None
    assert not session and session.__nonzero__() is False and session.get_driver() is None
    assert session.get_test() is test and test.cleared == 1 and test.data == {}
    assert session.browser_name == "chrome" and session.browser_version
    assert not any(map(os.path.exists, folders))
    with pytest.raises(AttributeError):
        session.refresh()


def test_close_without_cleaning(session, fake_test):
    session.start_test(fake_test())
    coroutine = session.close(vacuum=False)
    assert session  # nothing runs until it is driven
    assert asyncio.run(coroutine) is None
    assert not session and session.get_test().cleared == 1


class Cleaned(browsers.Browser):
    cleanings = 0
    error = None

    def vacuum(self):
        type(self).cleanings += 1
        if self.error:
            raise self.error


@pytest.fixture
def cleaned(chrome):
    Cleaned.cleanings, Cleaned.error = 0, None
    made = Cleaned("chrome")
    yield made
    if made:
        made.sync_close()


def test_close_cleans_by_default_and_ignores_test_errors(cleaned):
    cleaned.error = errors.Failed("Ошибка выполнения!", "traceback")
    asyncio.run(cleaned.close())
    assert Cleaned.cleanings == 1 and not cleaned


def test_close_stops_at_other_errors_of_the_cleaning(cleaned):
    from selenium.common.exceptions import WebDriverException
    cleaned.error = WebDriverException("gone")
    with pytest.raises(WebDriverException):
        asyncio.run(cleaned.close())
    assert cleaned  # still open: the fixture closes it


def test_close_without_cleaning_never_cleans(cleaned):
    asyncio.run(cleaned.close(False))
    assert Cleaned.cleanings == 0 and not cleaned


def test_close_awaits_a_quit_that_suspends(session):
    quits = []
    real = type(session._browser_obj).quit

    async def quit(self):
        await asyncio.sleep(0)
        quits.append("suspended")
        await real(self)

    async def main():
        await session.close(False)
        return "after"

    session._browser_obj.quit = quit.__get__(session._browser_obj)
    assert asyncio.run(main()) == "after"
    assert quits == ["suspended"] and not session


def test_a_finished_close_cannot_be_resumed_as_a_coroutine_cannot(session):
    coroutine = session.close(False)
    assert asyncio.iscoroutine(coroutine)
    assert asyncio.run(coroutine) is None and not session
    for resume in (lambda: coroutine.send(None), lambda: coroutine.throw(KeyError("late")),
                   lambda: next(coroutine)):
        with pytest.raises(RuntimeError, match="^cannot reuse already awaited coroutine$"):
            resume()
    assert coroutine.close() is None


def suspending_quit(session, seen):
    """Makes the session's quit suspend once; what is thrown in there is noted
    and the quit then ends as it would."""
    real = type(session._browser_obj).quit

    async def quit(self):
        try:
            await asyncio.sleep(0)
        except KeyError as thrown:
            seen.append(thrown)
        await real(self)

    session._browser_obj.quit = quit.__get__(session._browser_obj)


def test_an_error_thrown_into_a_suspended_close_reaches_the_quit(session):
    seen = []
    suspending_quit(session, seen)
    coroutine = session.close(False)
    assert coroutine.send(None) is None and session  # suspended inside the quit
    thrown = KeyError("in")
    with pytest.raises(StopIteration) as finished:
        coroutine.throw(thrown)
    assert finished.value.value is None
    assert seen == [thrown] and not session


def test_closing_a_suspended_close_closes_the_quit(session):
    suspending_quit(session, [])
    coroutine = session.close(False)
    coroutine.send(None)
    assert coroutine.close() is None
    assert session  # the quit did not finish: the session is open still
    with pytest.raises(RuntimeError, match="cannot reuse already awaited coroutine"):
        coroutine.send(None)


@pytest.mark.parametrize("close", [
    lambda session: session.sync_close(),
    lambda session: asyncio.run(session.close(False)),
], ids=["sync_close", "close"])
def test_a_quit_whose_folder_cannot_go_leaves_the_session_closed(chrome, config, tmp_path,
                                                                 processes_of, monkeypatch,
                                                                 close):
    import navicor
    # A cache root of its own: a folder left unclaimed in the shared one is
    # rightly removed by whichever other run clears stale folders first.
    config.CACHE_DIR = str(tmp_path / "cache")
    session = browsers.Browser("chrome")
    pids = processes_of(session)
    cache = session._browser_obj.cache_dir
    real = navicor.udalit

    def refuse(path):
        if path == cache:
            raise PermissionError(13, "refused", path)
        real(path)

    monkeypatch.setattr(navicor, "udalit", refuse)
    with pytest.raises(PermissionError):
        close(session)
    monkeypatch.undo()
    # The WebDriver has quit: the session is closed, its processes are gone,
    # and the folder left is one the next run removes.
    assert not session and not running(pids)
    assert os.path.isdir(cache)
    navicor.WebBrowser.clear_stale_folders(os.path.dirname(cache))
    assert not os.path.exists(cache)


@pytest.mark.parametrize("raised", [False, True])
def test_with_block(chrome, raised):
    with pytest.raises(KeyError) if raised else _nothing():
        with browsers.Browser("chrome") as session:
            assert session.__enter__() is session and session
            if raised:
                raise KeyError("in the block")
    assert not session


def test_exit_result(session):
    assert session.__exit__(None, None, None, vacuum=False) is True
    assert not session


class _nothing:
    def __enter__(self):
        return self

    def __exit__(self, *args):
        return False


def test_closing_leaves_no_chromium_folder(chrome, temp_entries):
    before = temp_entries()
    session = browsers.Browser("chrome")
    assert temp_entries() - before  # the session's own temporary folder
    asyncio.run(session.close(False))
    assert temp_entries() <= before


def test_a_lost_driver_connection(session, site, processes_of):
    import signal
    session.get_driver().get(site.url("/"))
    pids = processes_of(session)
    os.kill(session.get_driver().service.process.pid, signal.SIGKILL)
    try:
        assert (session.url, session.title, session.html) == ("", "", "")
        assert session.screenshot() == b""
        # The script fails, and restoring the time-out then fails too: that
        # error is the one that leaves.
        from urllib3.exceptions import HTTPError
        with pytest.raises(HTTPError):
            session.run_js("return 1")
    finally:
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    session.sync_close()
    assert not session


def test_a_dead_driver_takes_its_browser_with_it(session, site, processes_of):
    import signal
    session.get_driver().get(site.url("/"))
    pids = processes_of(session)
    driver = session.get_driver().service.process.pid
    assert len(pids) > 1
    os.kill(driver, signal.SIGKILL)
    session.sync_close()
    assert not session
    assert not running(pids)


def test_a_command_past_its_time_limit_ends_the_session(chrome, config, processes_of):
    import signal
    import threading
    from urllib3.exceptions import HTTPError
    config.COMMAND_TIMEOUT = 2.0
    session = browsers.Browser("chrome")
    pids = processes_of(session)
    # Without a limit the command never returns: the driver is killed late
    # so that the test fails instead of hanging.
    late = threading.Timer(90, os.kill, (session.get_driver().service.process.pid, signal.SIGKILL))
    late.start()
    try:
        with pytest.raises(HTTPError, match="не выполнена за 2.0 с"):
            session.get_driver().execute_script("while(true){}")
    finally:
        late.cancel()
    assert not session and not running(pids)
    session.sync_close()
    assert not session
