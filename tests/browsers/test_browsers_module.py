"""The module's top level, the tag table and the cookie record."""
import copy

import pytest

import browsers
from browsers import Cookies

MEMBERS = [
    "__init__", "start_test", "get_test", "get_driver", "get_logs", "get_links", "maximize",
    "fullscreen", "minimize", "get_url", "refresh", "back", "forward", "run_js", "screenshot",
    "del_cookies", "get_cookies", "set_cookies", "test_status_code", "close", "sync_close", "url",
    "title", "html", "browser_name", "browser_version", "__enter__", "__exit__", "__nonzero__",
    "__bool__"]


def test_star_import_gives_browser_alone():
    scope = {}
    exec("from browsers import *", scope)
    assert browsers.__all__ == ("Browser",)
    assert [name for name in scope if name != "__builtins__"] == ["Browser"]


def test_names_in_order():
    names = list(vars(browsers))
    order = ["os", "time", "asyncio", "traceback", "HTTPError", "By", "Keys", "ActionChains",
             "BaseWebElement", "Select", "WebDriverWait", "WebDriverException", "CONFIG",
             "WebBrowser", "Expression", "is_collect", "TestError", "ActionError", "__all__",
             "Cookies", "HTML_TAGS", "none_abs", "is_css", "sep_idx_selector", "get_str_locator",
             "probe", "list_untul", "Browser"]
    assert [names.index(n) for n in order] == sorted(names.index(n) for n in order)


def test_browser_class_shape():
    cls = browsers.Browser
    assert cls.__bases__ == (object,) and type(cls) is type
    assert cls.__module__ == "browsers" and cls.__name__ == "Browser"
    members = [name for name in vars(cls) if name in MEMBERS]
    assert members == MEMBERS
    assert cls.__bool__ is cls.__nonzero__
    for name in ("url", "title", "html", "browser_name", "browser_version"):
        assert isinstance(vars(cls)[name], property)


# Every member, in the order of the class body; what the class machinery adds
# itself (__module__, __dict__, ...) is left out.
CLASS_BODY = [
    "__init__", "start_test", "get_test", "get_driver", "get_logs", "get_links", "maximize",
    "fullscreen", "minimize", "rect", "set_rect", "composite_selector", "get_elements",
    "count_elements", "is_not_element", "get_element", "focused", "scroll", "double_click", "mouse_menu",
    "move_mouse", "drag_and_drop", "drag_and_drop_offset", "get_url", "refresh", "back",
    "forward", "set_data", "clear", "click", "set_key", "run_js", "frame", "new_window", "window",
    "close_window", "screenshot", "del_cookies", "get_cookies", "set_cookies", "set_attribute",
    "upload", "get_download_file", "download_md5", "download_size", "test_status_code",
    "element_properti", "elements_properti", "vacuum", "close", "sync_close", "url", "title",
    "url_and_title", "html", "browser_name", "browser_version", "__enter__", "__exit__", "__nonzero__",
    "__bool__", "force_close"]


def test_every_member_in_the_order_of_the_class_body():
    made = ("__module__", "__qualname__", "__dict__", "__weakref__", "__doc__")
    assert [name for name in vars(browsers.Browser) if name not in made] == CLASS_BODY


def test_html_tags():
    tags = browsers.HTML_TAGS
    assert isinstance(tags, tuple) and len(tags) == 125 == len(set(tags))
    assert tags[0] == "a" and tags[-1] == "frameset"
    assert all(t in tags for t in ("select", "data", "time", "title", "link"))
    assert "DIV" not in tags


def test_create_with_name_and_value_only():
    record = Cookies.create("sid", "abc")
    assert type(record) is Cookies
    assert list(record.items()) == [("name", "sid"), ("value", "abc"), ("path", "/"),
                                    ("secure", False), ("httpOnly", False), ("sameSite", "None")]


@pytest.mark.parametrize("kwargs, present", [
    ({"max_age": 0}, {"max_age": 0}),
    ({"max_age": -5}, {}),
    ({"expires": 0}, {}),
    # Either name of the end of its life reaches the driver as WebDriver's.
    ({"expires": 123}, {"expiry": 123}),
    ({"expiry": 123}, {"expiry": 123}),
    ({"expires": 123.9}, {"expiry": 123}),
    ({"expires": 100, "expiry": 123}, {"expiry": 123}),
    ({"domain": "127.0.0.1"}, {"domain": "127.0.0.1"}),
    ({"sameSite": "strict"}, {"sameSite": "Strict"}),
    ({"sameSite": "LAX"}, {"sameSite": "Lax"}),
    ({"sameSite": "none"}, {"sameSite": "None"}),
])
def test_create_optional_keys(kwargs, present):
    record = Cookies.create(name="n", value="v", **kwargs)
    for key in ("expires", "expiry", "max_age", "domain"):
        assert (key in record) == (key in present)
    for key, value in present.items():
        assert record[key] == value


@pytest.mark.parametrize("call, error", [
    (lambda: Cookies.create("n"), TypeError),
    (lambda: Cookies.create("n", "v", expiration=1), TypeError),
    (lambda: Cookies.create("n", "v", sameSite=None), AttributeError),
    (lambda: Cookies.create("n", "v", max_age="x"), TypeError),
    (lambda: Cookies({"name": "n"}), KeyError),
    (lambda: Cookies(None), TypeError),
    (lambda: Cookies(), TypeError),
])
def test_bad_records(call, error):
    with pytest.raises(error):
        call()


def test_identity_equality_and_text():
    a = Cookies({"name": "sid", "value": "abc", "path": "/"})
    b = Cookies({"name": "other", "value": "abc"})
    c = Cookies(cookie_dict={"name": "sid", "value": "xyz"})
    assert a == b and hash(a) == hash("sid") == hash(c) and a != c
    assert a == "abc" and "abc" == a
    # != is the negation of ==, from either side.
    assert not (a != "abc") and not ("abc" != a) and not (a != b)
    assert a != "nope" and "nope" != a
    assert repr(a) == str(a) == "Cookie{sid : abc}"
    assert str(Cookies({"name": "sid", "value": 42})) == "Cookie{sid : 42}"
    a["value"] = "changed"
    assert a == "abc" and str(a) == "Cookie{sid : abc}"
    assert len({a, c}) == 2
    assert copy.deepcopy(a) == "abc"


def test_subclass_create_makes_the_subclass():
    class Mine(Cookies):
        pass
    assert type(Mine.create("a", "b")) is Mine
