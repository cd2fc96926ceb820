"""The codecs and validators that items share."""
import math

import pytest

import parameter
from parameter import (deserial_bool, deserial_list, deserial_set, deserial_size, deserial_url,
                       n_minus, n_uno, n_zerro, serial_list, serial_size, valid_size)


@pytest.mark.parametrize("value, result", [
    ("", ()), (",", ()), (",, ,", ()),
    (" Smoke , REGRESS,,smoke ", ("smoke", "regress", "smoke")),
    ("Chrome", ("chrome",)),
    ("a b, c", ("a b", "c")),
    ("ТЕГ1,\tТег2\n", ("тег1", "тег2")),
    (["A ", 10, " "], ("a", "10", "")),
    (["x,y"], ("x,y",)),
    ((("a",), "B"), ("('a',)", "b")),
    ({"Q"}, ("q",)),
])
def test_deserial_list(value, result):
    assert deserial_list(value) == result
    assert deserial_list(str_obj=value) == result
    assert deserial_set(value) == frozenset(result)


@pytest.mark.parametrize("value", [5, None, {"a": 1}, iter(["a"]), b"a,b"])
def test_list_codecs_refuse_other_values(value):
    for codec in (deserial_list, deserial_set, serial_list):
        with pytest.raises(ValueError) as info:
            codec(value)
        assert info.value.args == (value,)


@pytest.mark.parametrize("value, text", [
    (["b", "a", "b"], "a,b"),
    ([2, 10, 1], "1,10,2"),
    (["b", "B", "a"], "B,a,b"),
    ([1, "1"], "1"),
    ([], ""), ((), ""), (set(), ""), (frozenset(), ""),
    ("x, Y", "x, Y"),
])
def test_serial_list(value, text):
    assert serial_list(value) == text
    assert serial_list(lst=value) == text


def test_list_round_trips():
    tags = frozenset({"smoke", "тег", "a b"})
    assert deserial_set(serial_list(tags)) == tags
    assert serial_list(deserial_set(" B, a ,b,,A ")) == "a,b"


@pytest.mark.parametrize("url, result", [
    ("host:8080/app/", "http://host:8080/app"),
    ("https://host/", "https://host"),
    ("http://host//", "http://host/"),
    ("file:///tmp/page.html", "file:///tmp/page.html"),
    ("HTTP://host", "http://HTTP://host"),
    ("ftp://host", "http://ftp://host"),
    (" http://host", "http:// http://host"),
    # No address stays no address.
    ("", ""),
    ("/", "http://"),
    ("http://h/p?q=1 ", "http://h/p?q=1 "),
])
def test_deserial_url(url, result):
    assert deserial_url(url) == result
    assert deserial_url(url=url) == result


def test_deserial_url_needs_a_text():
    with pytest.raises((AttributeError, TypeError)):
        deserial_url(5)


@pytest.mark.parametrize("data, result", [
    ("True", True), ("true", False), ("TRUE", False), (" True", False), ("1", False),
    ("yes", False), ("False", False), ("", False), (True, True), (False, False),
])
def test_deserial_bool(data, result):
    assert deserial_bool(data) is result


def test_deserial_bool_hands_back_other_values():
    things = [1, None, ["True"]]
    for thing in things:
        assert deserial_bool(data=thing) is thing


@pytest.mark.parametrize("value, text", [
    ((1920, 1080), "1920x1080"), ([800, 600], "800x600"), ((-1, 0), "-1x0"),
    ((1280.0, 720), "1280.0x720"), (("800", "600"), "'800'x'600'"), ("ab", "'a'x'b'"),
    ((), ""), ((1, 2, 3), "1x2x3"),
])
def test_serial_size(value, text):
    assert serial_size(value) == text


@pytest.mark.parametrize("value", [5, None])
def test_serial_size_needs_an_iterable(value):
    with pytest.raises(TypeError):
        serial_size(lst=value)


@pytest.mark.parametrize("text, size", [
    ("1920x1080", (1920, 1080)), (" 1280 x 720 ", (1280, 720)), ("+800x0600", (800, 600)),
    ("1_024x768", (1024, 768)), ("-1x-1", (-1, -1)),
])
def test_deserial_size(text, size):
    assert deserial_size(text) == size
    assert type(deserial_size(lst=text)) is tuple


@pytest.mark.parametrize("text", ["1920X1080", "1920*1080", "1920,1080", "1920 1080",
                                  "1920x1080x1", "x", "1920x", "x1080", "1920.0x1080", ""])
def test_deserial_size_refuses(text):
    with pytest.raises(ValueError):
        deserial_size(text)


def test_deserial_size_needs_a_text():
    with pytest.raises(AttributeError):
        deserial_size((1920, 1080))
    for pair in [(1, 2), (516, 134), (-5, 10**20)]:
        assert deserial_size(serial_size(pair)) == pair
    assert serial_size(deserial_size("+0800 x 600")) == "800x600"


@pytest.mark.parametrize("data, result", [
    ((516, 134), True), ((515, 134), False), ((516, 133), False), ((1920, 1080), True),
    ((134, 516), False), ([600, 400], True), ((516.0, 134.0), True), ((100, "a"), False),
])
def test_valid_size(data, result):
    assert valid_size(data) is result


@pytest.mark.parametrize("data, exc", [
    ((600, "a"), TypeError), ((1, 2, 3), ValueError), ((800,), ValueError), (5, TypeError),
])
def test_valid_size_refuses(data, exc):
    with pytest.raises(exc):
        valid_size(data=data)


@pytest.mark.parametrize("check, true, false", [
    # Infinity is no time limit and no count.
    (n_zerro, [1, 0.1, True, 1e308], [0, 0.0, -0.5, False, math.nan, math.inf, -math.inf]),
    (n_uno, [1, 1.0, 30.0, 10 ** 400], [0.999, 0, math.nan, math.inf]),
    (n_minus, [0, -0.0, 0.2], [-1, -0.001, math.nan, math.inf, -math.inf]),
])
def test_number_validators(check, true, false):
    assert all(check(v) is True for v in true)
    assert all(check(val=v) is False for v in false)
    with pytest.raises(TypeError):
        check("5")


def test_upper_casing_deserializers_are_four_copies():
    items = parameter._CONFIG_ITEM_DATA
    names = ("LOG_LEVEL", "RETRIES_MODE", "PAGE_LOAD_STRATEGY", "AUTH_METHOD")
    upper = [items[n].desirialize for n in names]
    assert len({id(f) for f in upper}) == 4
    for f in upper:
        assert [f(x) for x in ("debug", "Base", "OFF", " off", None, "ß", 3, True)] == \
            ["DEBUG", "BASE", "OFF", " OFF", "NONE", "SS", "3", "TRUE"]
        assert f(x="eager") == "EAGER"


def test_codecs_take_exactly_one_argument():
    for codec in (serial_list, deserial_list, deserial_url, deserial_bool, serial_size, n_uno):
        with pytest.raises(TypeError):
            codec()
        with pytest.raises(TypeError):
            codec("a", "b")
