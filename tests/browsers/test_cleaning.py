"""Cleaning a real session between tests."""
import pytest

from support.location_site import session, settings, site  # noqa: F401


class BoundTest:
    """Stands for a bound test: true, and counts how often its data is emptied."""

    def __init__(self):
        self.cleared = 0

    def __bool__(self):
        return True

    def clear(self):
        self.cleared += 1


@pytest.mark.browser  # a session of its own
def test_a_session_that_never_navigated_is_cleaned(chromium_extension, settings):
    from browsers import Browser
    settings.HEADLESS = True
    fresh = Browser("chrome")
    try:
        assert fresh._driver.current_url in ("data:,", "about:blank")
        fresh.vacuum()
        fresh.vacuum()
        assert fresh._driver.current_url in ("data:,", "about:blank")
    finally:
        fresh.sync_close()


def test_cookies_storages_windows_and_test_data(session, site):
    driver = session._driver
    driver.get(site.url("/"))
    driver.add_cookie({"name": "c", "value": "1"})
    driver.execute_script("localStorage.setItem('k', 'v'); sessionStorage.setItem('s', 'w');")
    first = driver.current_window_handle
    session.new_window(site.url("/next"))
    second = driver.current_window_handle
    session.new_window(site.url("/"), True)
    session.window(second)
    test = session._test = BoundTest()
    try:
        session.vacuum()
    finally:
        session._test = None
    assert driver.window_handles == [second] and session._handles == [second]
    assert driver.current_window_handle == second
    assert test.cleared == 1
    session.window(second)
    driver.get(site.url("/"))
    assert driver.get_cookies() == []
    assert driver.execute_script("return [localStorage.length, sessionStorage.length]") == [0, 0]
    assert first not in driver.window_handles


def test_one_window_keeps_the_list(session, site):
    session._driver.get(site.url("/"))
    handles = list(session._handles) + ["gone"]
    session._handles = handles
    session.vacuum()
    assert session._handles == handles
    session._handles = handles[:-1]


def test_a_window_already_gone_is_skipped(session, site):
    driver = session._driver
    driver.get(site.url("/"))
    keep = driver.current_window_handle
    session.new_window(site.url("/next"))
    session.new_window(site.url("/next"))
    session.window(keep)

    class Closing:
        """Closes the second window behind the cleaning's back."""

        def __init__(self, switch_to):
            self._switch_to = switch_to
            self.closed = False

        def window(self, handle):
            if not self.closed and handle != keep:
                self.closed = True
                self._switch_to.window(handle)
                driver.close()
            return self._switch_to.window(handle)

        def __getattr__(self, name):
            return getattr(self._switch_to, name)

    real = driver.switch_to
    driver._switch_to = Closing(real)
    try:
        session.vacuum()
    finally:
        driver._switch_to = real
    assert driver.window_handles == [keep] and session._handles == [keep]
    driver.switch_to.window(keep)


def test_a_storage_that_refuses_stops_the_cleaning(session, site):
    import errors
    driver = session._driver
    driver.get(site.url("/"))
    driver.add_cookie({"name": "c", "value": "1"})
    keep = driver.current_window_handle
    session.new_window(site.url("/"))
    driver.execute_script("Storage.prototype.clear = function () { throw new Error('refused'); };")
    test = session._test = BoundTest()
    try:
        with pytest.raises(errors.Failed) as caught:
            session.vacuum()
    finally:
        session._test = None
    assert caught.value.args[0] == "Ошибка выполнения!"
    assert driver.get_cookies() == [] and len(driver.window_handles) == 2 and test.cleared == 0
    session.close_window()
    assert driver.current_window_handle == keep
