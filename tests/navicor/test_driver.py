"""The WebDriver start, logs and quit, with stand-in driver classes for the
cases a real browser does not show (a failing quit, a broken capability)."""
import asyncio
import os

import pytest

import errors
import navicor
from navicor import BrowserRemoteConnection, WebBrowser


class FakeDriver:
    made = []

    def __init__(self, **kw):
        self.kw = kw
        self.session_id = "fake-session"
        self.quit_error = None
        FakeDriver.made.append(self)

    def quit(self):
        if self.quit_error:
            raise self.quit_error

    log_types = ["browser", "driver"]

    def get_log(self, kind):
        return [{"kind": kind}]


@pytest.fixture
def make(unique_name, tmp_path):
    binary = tmp_path / "browser"
    binary.write_text("")

    def build(**extra):
        name = unique_name("drv")
        calls = []
        ns = {"browser_name": name, "user_local_path": "",
              "installed_versions": lambda self: {"1.0": str(binary)},
              "driver_path": property(lambda self: (_ for _ in ()).throw(NotImplementedError)),
              "web_driver_class": property(lambda self: (calls.append("class"), FakeDriver)[1]),
              "make_options": lambda self: (calls.append("options"), "OPTIONS")[1],
              "make_service": lambda self: (calls.append("service"), "SERVICE")[1],
              "calls": calls}
        ns.update(extra)
        return type(WebBrowser)(name, (WebBrowser,), ns)()
    return build


def test_local_start_is_lazy_and_once(make):
    obj = make()
    with pytest.raises(errors.BrowserError) as caught:
        obj.session_id
    assert str(caught.value) == "Сессия ещё не запущена!"
    driver = obj.get_driver()
    assert isinstance(driver, FakeDriver) and driver.kw == {"service": "SERVICE",
                                                            "options": "OPTIONS"}
    assert obj.get_driver() is driver and obj.calls == ["options", "class", "service"]
    assert obj.session_id == "fake-session" and obj.get_links() == {}


def test_logs_only_when_enabled(make):
    read = []
    obj = make(enable_logs=property(lambda self: read.append(1) or True))
    assert obj.get_logs() == {} and read == []  # no driver: enable_logs is not asked
    obj.get_driver()
    assert obj.get_logs() == {"browser": [{"kind": "browser"}], "driver": [{"kind": "driver"}]}
    quiet = make()
    quiet.get_driver()
    assert quiet.get_logs() == {}


def test_quit_without_driver_removes_the_folders(make):
    obj = make()
    folders = obj.download_dir, obj.cache_dir
    assert asyncio.run(obj.quit()) is None
    assert obj._driver is None and not any(map(os.path.exists, folders))


def test_failed_quit_drops_the_driver_and_removes_the_folders(make):
    from selenium.common.exceptions import WebDriverException
    obj = make()
    driver = obj.get_driver()
    driver.quit_error = WebDriverException("gone")
    folders = obj.download_dir, obj.cache_dir
    assert obj.sync_quit() is None
    # A driver that cannot be quit is ended anyway: nothing holds it open.
    assert obj._driver is None and not any(map(os.path.exists, folders))
    again = obj.get_driver()
    assert again is not driver
    again.quit_error = KeyboardInterrupt()
    folders = obj.download_dir, obj.cache_dir
    with pytest.raises(KeyboardInterrupt):
        obj.sync_quit()
    assert obj._driver is None and not any(map(os.path.exists, folders))


def test_quit_is_an_awaitable_that_runs_only_when_awaited(make):
    obj = make()
    obj.get_driver()
    pending = obj.quit()
    assert obj._driver is not None
    pending.close()

    async def close_it():
        await obj.quit()
    asyncio.run(close_it())
    assert obj._driver is None


def test_connection_timeout(config):
    config.REMOTE_TIMEOUT = 0.0
    assert BrowserRemoteConnection.get_timeout() == navicor.RemoteConnection.get_timeout()
    config.REMOTE_TIMEOUT = 30.0
    assert BrowserRemoteConnection.get_timeout() == 30.0


class CapabilityServer:
    def __init__(self, capability):
        self._capability = capability
        self.executor_url = "http://127.0.0.1:1/wd/hub"

    def capability(self):
        return self._capability


def test_remote_capability_must_be_a_pair(make):
    obj = make()
    type(obj).is_local_browser = False
    obj._server_object = CapabilityServer(("a", "b", "c"))
    with pytest.raises(ValueError):
        obj.get_driver()
    assert obj._driver is None and obj.calls == ["options"]


@pytest.mark.parametrize("executor", ["http://me:SeCrEt@127.0.0.1:abc/wd/hub",
                                      "http://me:SeCrEt@[bad/wd/hub"])
def test_a_malformed_hub_address_does_not_show_its_password(make, executor):
    import traceback
    from selenium.webdriver import ChromeOptions
    obj = make(make_options=lambda self: ChromeOptions())
    type(obj).is_local_browser = False
    server = CapabilityServer(("", {}))
    server.executor_url = executor
    obj._server_object = server
    with pytest.raises(Exception) as caught:
        obj.get_driver()
    shown = "".join(traceback.format_exception(caught.value))
    assert "SeCrEt" not in shown
