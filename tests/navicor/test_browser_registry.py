"""Browser extensions register when they are defined; names are validated and
looked up again; the BROWSERS item accepts registered names and "chrome"."""

import pytest

import errors
import navicor
from navicor import BaseMobile, WebBrowser
from parameter import CONFIG, ParameterError


def test_star_import_and_frames():
    space = {}
    exec("from navicor import *", space)
    assert sorted(k for k in space if k != "__builtins__") == ["BaseMobile", "WebBrowser",
                                                               "install"]
    assert type(WebBrowser) is type(BaseMobile) is navicor.MetaBrowser
    assert WebBrowser.__name__ == "webbrowser" and BaseMobile.__name__ == "basemobile"
    assert WebBrowser.__bases__ == (object,) and BaseMobile.__bases__ == (object,)
    assert not hasattr(BaseMobile, "system_support") and WebBrowser.system_support() is True
    assert issubclass(navicor.BrowserRemoteConnection, navicor.RemoteConnection)
    assert issubclass(navicor.BrowserSet, frozenset)


def test_web_browser_members_in_the_order_of_the_class_body():
    made = ("__module__", "__name__", "__dict__", "__weakref__", "__doc__")
    assert [name for name in vars(WebBrowser) if name not in made] == [
        "system_support", "__init__", "installed_versions", "linux_installed_version",
        "mac_installed_version", "windows_installed_version", "install_browser",
        "linux_install_browser", "mac_install_browser", "windows_install_browser",
        "available_versions", "get_driver", "login", "logout", "vacuum", "del_download",
        "get_download_file", "get_logs", "get_links", "quit", "sync_quit", "make_options",
        "make_service", "set_binary_location", "server", "web_driver_class", "uuid",
        "is_local_browser", "enable_logs", "browser_name", "user_version", "user_local_path",
        "binary_location", "driver_path", "session_id", "version", "short_version",
        "major_version", "download_dir", "cache_dir", "profile_dir", "__repr__", "force_quit",
        "clear_stale_folders"]


def test_bases_by_name_and_declined_classes_stay_out():
    asked = []

    class WebBrowser_(WebBrowser):
        pass

    class webbrowser(WebBrowser):
        @staticmethod
        def system_support():
            asked.append(1)
            return True

    class Declined(WebBrowser):
        @staticmethod
        def system_support():
            return False

    assert asked == [] and "webbrowser" not in navicor._BROWSERS
    assert "declined" not in navicor._BROWSERS
    assert not WebBrowser.has_browser("declined")
    assert WebBrowser.has_browser(Declined)  # a class is checked by descent
    with pytest.raises(errors.BrowserError):
        WebBrowser.get_browser("declined")


def test_mobile_registry():
    class RegPhone(BaseMobile):
        @staticmethod
        def system_support():
            return True

    class Shared(WebBrowser):
        def __init__(self):
            pass

    class shared(BaseMobile):
        @staticmethod
        def system_support():
            return True

    assert navicor._MOBILE_BROWSERS["regphone"] is RegPhone
    assert "regphone" not in WebBrowser.get_names()
    assert isinstance(WebBrowser.get_browser("RegPhone"), RegPhone)
    assert not WebBrowser.has_browser("regphone")
    assert isinstance(WebBrowser.get_browser("shared"), Shared)
    with pytest.raises(ValueError) as caught:
        class SHARED(BaseMobile):
            @staticmethod
            def system_support():
                return True
    assert str(caught.value) == "Мобильный браузер с именем shared уже существует"
    with pytest.raises(AttributeError):
        class NoSupport(BaseMobile):
            pass


def test_get_browser_lookups():
    class Plain(WebBrowser):
        def __init__(self, *args, **kw):
            self.args = (args, kw)

    a = WebBrowser.get_browser("  PLAIN ")
    b = WebBrowser.get_browser("plain", 1, x=2)
    assert isinstance(a, Plain) and a is not b and b.args == ((1,), {"x": 2})
    assert WebBrowser.get_browser(a) is a
    with pytest.raises(TypeError) as caught:
        WebBrowser.get_browser(Plain)
    assert caught.value.args == (Plain,)
    with pytest.raises(TypeError):
        WebBrowser.get_browser(["plain"])
    for false in ("", None):
        with pytest.raises(errors.BrowserError) as caught:
            WebBrowser.get_browser(false)
        assert str(caught.value) == "Не поддерживаемый браузер " + ("" if false == "" else "None")
    with pytest.raises(errors.BrowserError) as caught:
        WebBrowser.get_browser(" Nowhere ")
    assert str(caught.value) == ("Модуль браузера nowhere не обнаружен. Проверь каталог расширений "
                                 + CONFIG.EXT_DIR_PATH)
    context = caught.value.__context__
    assert isinstance(context, errors.BrowserError)
    assert str(context) == "Не поддерживаемый браузер nowhere"


@pytest.mark.parametrize("value, answer", [
    ("chrome", True), ("Chrome", False), (" chrome", False),
    (navicor.BrowserSet(), True), (["chrome", "nowhere"], False), (("chrome",), True),
    ({"chrome"}, True), (WebBrowser, True), (int, False),
])
def test_has_browser(value, answer):
    assert WebBrowser.has_browser(value) is answer


def test_has_browser_refuses_other_values():
    with pytest.raises(TypeError):
        WebBrowser.has_browser(3)


def test_browsers_item():
    class ItemFox(WebBrowser):
        pass

    before = CONFIG.BROWSERS
    keys = navicor.BrowserSet.keys()
    try:
        CONFIG.BROWSERS = "Chrome, ITEMFOX,,"
        assert CONFIG.BROWSERS == navicor.BrowserSet({"chrome", "itemfox"})
        assert type(CONFIG.BROWSERS) is navicor.BrowserSet
        with pytest.raises(ParameterError) as caught:
            CONFIG.BROWSERS = "chrome,nowhere"
        assert "itemfox" in str(caught.value)
        class LaterFox(WebBrowser):
            pass
        assert "laterfox" in keys  # a live view
    finally:
        CONFIG.BROWSERS = before


def test_browsers_item_without_extensions(run_python):
    out = run_python("import sys\nimport navicor\nfrom parameter import CONFIG\n"
                     "print(sorted(CONFIG.BROWSERS), list(navicor.BrowserSet.keys()))\n"
                     "print(navicor.count_process(), 'engine' in sys.modules)\n",
                     check=True).stdout.split("\n")
    assert out[0] == "['chrome'] []"
    assert out[1] == "0 False"  # no run engine in this process, and none imported for it


def test_count_process_asks_the_registered_count_at_call_time(monkeypatch):
    running = [3]
    monkeypatch.setattr(navicor, "_WORKER_COUNT", lambda: running[0])
    assert navicor.count_process() == 3
    running[0] = 0
    assert navicor.count_process() == 0
    monkeypatch.setattr(navicor, "_WORKER_COUNT", None)
    assert navicor.count_process() == 0


def test_count_process_passes_the_count_s_error_on(monkeypatch):
    def broken():
        raise AttributeError("process_counter")
    monkeypatch.setattr(navicor, "_WORKER_COUNT", broken)
    with pytest.raises(AttributeError, match="process_counter"):
        navicor.count_process()
