"""Construction of browser-extension objects: identity, the version chosen
from a table of installed versions, installation, and the remote hub's quota
and versions."""
import os

import pytest

import errors
from navicor import WebBrowser
from support.servers import LocalHub


@pytest.fixture
def files(tmp_path):
    """Executable files by name, made on demand."""
    def make(name):
        path = tmp_path / name
        if not path.exists():
            path.write_text("#!/bin/sh\n")
            path.chmod(0o755)
        return str(path)
    return make


@pytest.fixture
def extension(files, unique_name):
    """Makes a browser extension whose installed versions are a table."""
    def make(installed=(), requested="", available=(), installs=None, driver="driver",
             user_path=""):
        calls = []

        def installed_versions(self):
            calls.append("installed")
            return {v: files(p) for v, p in installed}

        def linux_install_browser(self, install_path):
            calls.append(("install", install_path))
            if installs is None:
                return WebBrowser.linux_install_browser(self, install_path)
            return installs

        def driver_path(self):
            if driver is None:
                raise NotImplementedError
            return driver if os.path.isabs(driver) else files(driver)

        name = unique_name()
        ns = {"browser_name": property(lambda self: name),
              "user_version": property(lambda self: requested),
              "user_local_path": property(lambda self: user_path),
              "driver_path": property(driver_path),
              "installed_versions": installed_versions,
              "available_versions": lambda self: list(available),
              "linux_install_browser": linux_install_browser,
              "calls": calls}
        return type(WebBrowser)(name, (WebBrowser,), ns)
    return make


@pytest.mark.parametrize("installed, version, binary", [
    ([("119.0.6045.105", "A"), ("120.0.6099.109", "B")], "120.0.6099.109", "B"),
    ([("9.0.1", "A"), ("10.0.1", "B")], "10.0.1", "B"),
    ([("latest", "A"), ("120.0", "B")], "latest", "A"),
    ([("1.0", "A"), ("1.0.0", "B")], "1.0", "A"),
])
def test_newest_installed_version(extension, files, installed, version, binary):
    obj = extension(installed)()
    assert obj.version == version
    assert obj.binary_location == files(binary)
    assert obj.is_local_browser and obj.server is None and obj._driver is None


def test_requested_installed_version_is_used(extension, files):
    cls = extension([("119.0", "A"), ("120.0", "B")], requested="119.0", available=["121.0"])
    obj = cls()
    assert (obj.version, obj.binary_location) == ("119.0", files("A"))
    assert cls.calls == ["installed"]


def test_requested_missing_version_is_installed(extension, files):
    from parameter import CONFIG
    cls = extension([("119.0", "A")], requested="120", available=["120.0.1", "120.0.9", "121.0"],
                    installs=files("new"))
    obj = cls()
    assert obj.version == "120.0.9" and obj.binary_location == files("new")
    assert cls.calls[1] == ("install", os.path.join(CONFIG.BROWSERS_DIR, obj.browser_name,
                                                    "120.0.9"))


def test_nothing_installed_installs_the_newest(extension, files):
    obj = extension([], available=["99.0.48.51", "100.0.48.60"], installs=files("new"))()
    assert obj.version == "100.0.48.60" and obj.binary_location == files("new")


def test_install_result_must_exist(extension, tmp_path):
    missing = str(tmp_path / "nothing")
    with pytest.raises(FileExistsError) as caught:
        extension([], available=["1.0"], installs=missing)()
    assert caught.value.args == (missing,)


def test_installation_refusals(extension):
    cls = extension([], available=[])
    with pytest.raises(errors.InstallError) as caught:
        cls()
    assert str(caught.value) == "Невозможно получить актуальную версию браузера"
    cls = extension([], requested="118.0.1", available=["120.0.1", "121.0.2"])
    with pytest.raises(errors.InstallError) as caught:
        cls()
    assert str(caught.value) == ("Невозможно установить версию 118.0.1 браузера %s. Доступные "
                                 "версии: 120.0.1, 121.0.2" % cls.__name__)
    cls = extension([], available=["1.0"])  # no installation hook of its own
    with pytest.raises(errors.InstallError) as caught:
        cls()
    assert str(caught.value) == ("Локальная установка броузера %s не предусмотрена расширением."
                                 % cls.__name__)


def test_driver_checks(extension, tmp_path):
    assert extension([("1.0", "A")], driver=None)()  # no driver file to check
    missing = str(tmp_path / "no-driver")
    with pytest.raises(errors.BrowserError) as caught:
        extension([("1.0", "A")], driver=missing)()
    assert str(caught.value) == "Файл драйвера %s не обнаружен!" % missing


def test_user_path_must_be_a_file(extension, tmp_path):
    with pytest.raises(errors.BrowserError) as caught:
        extension([("1.0", "A")], user_path=str(tmp_path))()
    assert str(caught.value) == "Исполняемый файл %s не обнаружен!" % tmp_path


def test_identity_and_version_texts(extension):
    cls = extension([("120.0.6099.109", "A")])
    a, b = cls(), cls()
    assert a.uuid != b.uuid and len(a.uuid) == 36
    assert repr(a) == cls.__name__
    assert (a.short_version, a.major_version) == ("120.0", "120")
    a._version = "latest"
    assert (a.short_version, a.major_version) == ("latest", "latest")
    a._version = ""
    assert (a.short_version, a.major_version) == ("", "")
    assert (a._cache_dir, a._download_dir, a._profile_dir) == ("", "", "")


def test_base_hooks(unique_name):
    name = unique_name()

    class Bare(WebBrowser):
        def __init__(self):
            pass

    obj = Bare()
    with pytest.raises(errors.BrowserError) as caught:
        obj.make_options()
    assert str(caught.value) == "Метод browser_name в классе bare не определён!"
    Named = type(WebBrowser)(name, (Bare,), {"browser_name": name})
    obj = Named()
    for hook, call in [("make_options", obj.make_options), ("make_service", obj.make_service),
                       ("driver_path", lambda: obj.driver_path),
                       ("user_local_path", lambda: obj.user_local_path),
                       ("web_driver_class", lambda: obj.web_driver_class)]:
        with pytest.raises(errors.BrowserError) as caught:
            call()
        assert str(caught.value) == "Метод %s в расширении броузера %s не определён!" % (hook, name)
    assert obj.user_version == "" and obj.enable_logs is False
    assert obj.available_versions() == []


@pytest.fixture
def remote(hub, config, workers):
    """A test hub offering chrome 119.0 and 120.0; CONFIG points at it."""
    h = hub({"total": 10, "used": 8, "browsers": {"chrome": {"119.0": {}, "120.0": {}}}})
    config.REMOTE_EXECUTOR = h.url
    return h


@pytest.fixture
def remote_chrome(unique_name, files):
    def make(requested=""):
        name = unique_name("rch")
        ns = {"browser_name": property(lambda self: "chrome"),
              "user_version": property(lambda self: requested),
              "user_local_path": "", "driver_path": property(lambda self: files("driver"))}
        return type(WebBrowser)(name, (WebBrowser,), ns)
    return make


def test_remote_newest_version(remote, remote_chrome):
    obj = remote_chrome()()
    assert not obj.is_local_browser
    assert isinstance(obj.server, LocalHub) and obj.server.executor == remote.url
    assert obj.version == "120.0" and obj.binary_location == ""


@pytest.mark.parametrize("running, enough", [(0, False), (1, False), (2, True), (3, True)])
def test_remote_quota(remote, remote_chrome, config, workers, running, enough):
    config.THREADS = 4
    workers(running)
    if enough:
        assert remote_chrome()().version == "120.0"
        return
    with pytest.raises(errors.ServerError) as caught:
        remote_chrome()()
    assert str(caught.value) == ("Превышение квоты сервера %s\n Сейчас доступно только 2 потоков."
                                 % remote.url)


def test_remote_quota_message_masks_the_password(remote, remote_chrome, config):
    config.THREADS = 3
    address = remote.url.replace("http://", "http://me:s3cret@")
    config.REMOTE_EXECUTOR = address
    with pytest.raises(errors.ServerError) as caught:
        remote_chrome()()
    assert "s3cret" not in str(caught.value) and "me:***@" in str(caught.value)


def test_remote_requested_version(remote, remote_chrome):
    assert remote_chrome("119.0")().version == "119.0"
    with pytest.raises(errors.BrowserVersionError) as caught:
        remote_chrome("118.0")()
    assert str(caught.value) == ("На сервере отсутствует браузер chrome версии 118.0"
                                 "\n Доступные версии: 119.0, 120.0")


def test_remote_without_a_matching_server(config, remote_chrome):
    config.REMOTE_EXECUTOR = "http://grid.invalid:4444"
    with pytest.raises(errors.ServerError) as caught:
        remote_chrome()()
    assert str(caught.value) == "Нет подходящего модуля инфраструктуры для http://grid.invalid:4444"
