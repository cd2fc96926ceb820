"""The element commands as a script builds them, before any browser: stored
arguments, waits, weights, printable forms and debug pairs; and the walk over
several selectors seen through a small recording browser."""
import pytest

import dsl
import errors
from dsl import (CLEAR, CLICK, COUNT, DATA, DATA_ATTR, DND, DOUBLE_CLICK, FRAME, HEIGHT, HOVER, KEY,
                 MOUSE_MENU, NOT, ONE, POS_X, POS_Y, SCROLL, UPLOAD, WIDTH)
from dsl import OFFSET_DND
from grammel import FP
from support.config_items import settings  # noqa: F401


def test_offset_drag_is_importable_but_not_exported():
    assert "OFFSET_DND" not in dsl.__all__ and "DND" in dsl.__all__ and "UPLOAD" in dsl.__all__
    namespace = {}
    exec("from dsl import *", namespace)
    assert "DND" in namespace and "OFFSET_DND" not in namespace


@pytest.mark.parametrize("command, shown", [
    (CLICK(), "CLICK()"),
    (CLICK("#a", "#b"), "CLICK('#a','#b')"),
    (CLICK("#a", "#b", offset_x=10), "CLICK('#a','#b', offset_x=10, offset_y=0)"),
    (CLICK("#a", offset_x=True), "CLICK('#a', offset_x=True, offset_y=0)"),
    (CLICK("#a", offset_y=2.5), "CLICK('#a', offset_x=0, offset_y=(2.5))"),
    (CLICK("it's", multi_selector=True, timeout=3), 'CLICK("it\'s")'),
    (DOUBLE_CLICK("#a", "#b", expression=False), "DOUBLE_CLICK('#a','#b')"),
    (MOUSE_MENU("#menu"), "MOUSE_MENU('#menu')"),
    (HOVER(["#a", "#b"]), "HOVER(['#a', '#b'])"),
    (DATA("#name", "Anna", delay=0.1, press="enter"), "DATA('#name', 'Anna', delay=0.1, key='enter')"),
    (DATA("#name", "Anna", delay="0.5"), "DATA('#name', 'Anna', delay=0.5)"),
    (DATA("#name", 3, delay=0, press=""), "DATA('#name', 3)"),
    (DATA(("#a", "#b"), "x", press="TAB"), "DATA(('#a', '#b'), 'x', key='TAB')"),
    (DATA_ATTR("#a", "title", 5), "DATA_ATTR('#a', 'title', 5)"),
    (KEY("#a", ("CONTROL", "a")), "KEY('#a', ('CONTROL', 'a'))"),
    (CLEAR("a", "b"), "CLEAR('a','b')"),
    (CLEAR(), "CLEAR()"),
    (DND("#a", "#b"), "DND('#a', '#b')"),
    (OFFSET_DND("#a", 10, -5), "OFFSET_DND('#a', 10, -5)"),
    (UPLOAD("#file", "data/a.txt"), "UPLOAD('#file', 'data/a.txt')"),
    (SCROLL(500), "SCROLL(500)"),
    (SCROLL((0, 500)), "SCROLL((0, 500))"),
    (SCROLL("#footer", timeout=2), "SCROLL('#footer')"),
    (FRAME(), "FRAME"),
    (FRAME(""), "FRAME('')"),
    (FRAME("#f1", "#f2"), "FRAME('#f1','#f2')"),
    (FRAME(["#f1", "#f2"]), "FRAME(['#f1', '#f2'])"),
    (POS_X(), "POS_X"),
    (POS_Y("#a", 2), "POS_Y('#a',2)"),
    (WIDTH("#a", "#b", timeout=3), "WIDTH('#a','#b')"),
    (HEIGHT(), "HEIGHT"),
    (COUNT("li", displayed=False, timeout=1), "COUNT('li')"),
    (ONE("#total"), "ONE('#total')"),
    (ONE("#total", "css::color", True, False, 2), "ONE('#total', 'css::color')"),
    (ONE("#total", None), "ONE('#total')"),
    (NOT("#spinner"), "NOT('#spinner')"),
    (NOT("#field", "disabled"), "NOT('#field', 'disabled')"),
    (NOT(["#a", "#b"]), "NOT(['#a', '#b'])"),
    (NOT(("#a",)), "NOT(('#a',))"),
])
def test_printable_forms(command, shown):
    assert repr(command) == shown


@pytest.mark.parametrize("command, weight", [
    (CLICK(), 0), (CLICK("#a", "#b"), 12), (CLICK("#a", "#b", timeout=4), 24),
    (CLICK("#a", timeout="3"), 9), (CLICK("#a", "#b", "#c"), 18),
    (CLICK(FP("#f", "#a")), len(FP("#f", "#a")) + 5), (CLICK(["#a", "#b"]), 12),
    (DOUBLE_CLICK("#a", "#b"), 6), (DOUBLE_CLICK("#a", "#b", timeout=2), 6),
    (MOUSE_MENU("#a"), 3), (HOVER(["#a", "#b"]), 6), (HOVER("#a", timeout=2), 3),
    (DATA("#a", "x"), 7), (DATA("#a", "x", press="ENTER"), 8), (DATA(["#a", "#b"], "x"), 14),
    (DATA_ATTR("#a", "t", 1), 2), (KEY("#a", "x"), 2), (CLEAR("#a", "#b"), 12),
    (DND("#a", "#b"), 4), (DND("#a", "#b", timeout=4), 8), (DND(FP("#f", "#a"), "#b", 2), len(FP("#f", "#a")) + 3),
    (OFFSET_DND("#a", 1, 2), 2), (UPLOAD("#f", "a"), 3), (UPLOAD(["#f", "#g"], "a"), 6),
    (UPLOAD("", "a"), 3), (UPLOAD([], "a"), 0),
    (SCROLL(500), 1), (SCROLL(500, timeout=10), 1), (SCROLL("#footer"), 3), (SCROLL((0, 500)), 6),
    (SCROLL([0, 500], timeout=4), 12),
    (FRAME(), 0), (FRAME("#f1", "#f2"), 10),
    (POS_X(), 1), (WIDTH("#a", "#b", timeout=4), 1),
    (COUNT("li"), 2), (ONE("#a", timeout=3), 3), (NOT("#spinner"), 2),
    # A fractional weight is rounded up to a whole length.
    (CLICK("#a", timeout=0.5), 2),
])
def test_weights_are_whole_lengths(command, weight):
    assert len(command) == weight


@pytest.mark.parametrize("make", [
    lambda t: CLICK("#a", timeout=t), lambda t: DATA("#a", "x", timeout=t),
    lambda t: KEY("#a", "x", timeout=t), lambda t: CLEAR(timeout=t), lambda t: DND("#a", "#b", t),
    lambda t: UPLOAD("#f", "a", t), lambda t: SCROLL(1, t), lambda t: WIDTH(timeout=t),
    lambda t: COUNT("li", timeout=t), lambda t: ONE("li", timeout=t), lambda t: NOT("li", timeout=t),
])
def test_waits_are_floats_and_refused_when_no_number(make):
    assert make(2).timeout() == 2.0 and isinstance(make(2).timeout(), float)
    assert make("3").timeout() == 3.0
    with pytest.raises(ValueError):
        make("soon")
    with pytest.raises(TypeError):
        make([1])


def test_frame_takes_the_configured_wait(settings):
    settings.WAIT_TIMEOUT = 4.0
    assert FRAME("#a").timeout() == 4.0 and len(FRAME("#a")) == 4


@pytest.mark.parametrize("command, pairs", [
    (CLICK("#a", offset_x=5), [("Селектор", ("#a",)), ("Мультиселектор", False), ("Смещение", "(5, 0)")]),
    (DOUBLE_CLICK("#a"), [("Селектор", ("#a",)), ("Предикат", None)]),
    (MOUSE_MENU("#a"), [("Селектор", "#a")]),
    (DATA("#a", "x", press="TAB"), [("Селектор", "#a"), ("Данные", "x"), ("Очищать данные", True),
                                    ("Мультиселектор", False), ("Задержка", 0.0)]),
    (DATA_ATTR("#a", "t", 1), []),
    (KEY("#a", "x", True), [("Селектор", "#a"), ("Клавиша", "x"), ("Мультиселектор", True)]),
    (CLEAR("#a"), [("Селекторы", ("#a",)), ("Мультиселектор", False)]),
    (DND("#a", "#b"), [("Селектор 1", "#a"), ("Селектор 2", "#b")]),
    (OFFSET_DND("#a", 1, 2), []),
    (UPLOAD("#f", "a.txt"), [("Селектор", "#f"), ("Путь к файлу", "a.txt")]),
    (SCROLL(5), [("Селектор", 5)]),
    (FRAME(), [("Селекторы", ())]),
    (POS_X("#a", "#b"), [("Селекторы", "#a\n#b")]),
    (POS_X(), [("Селекторы", "")]),
    (COUNT("li", False), [("Селектор", "li"), ("Видимость", False)]),
    (ONE("#a"), [("Селектор", "#a"), ("Свойство", ""), ("Визуальный элемент", False), ("strip", True)]),
    (NOT("#a", "disabled"), [("Селектор", "#a"), ("Атрибуты", "disabled")]),
])
def test_debug_pairs_before_a_call(command, pairs):
    assert command.debug_data() == pairs


@pytest.mark.parametrize("command, data", [
    (POS_X("#a"), 0), (COUNT("li"), 0), (ONE("li"), ""), (NOT("li"), ""), (CLICK("#a"), None),
    (DATA("#a", "x"), None), (FRAME(), None), (SCROLL(1), None),
])
def test_results_before_a_call(command, data):
    assert command.get_data() == data and type(command.get_data()) is type(data)


class Recorder:
    """Records the calls a command makes; a named operation may fail."""

    def __init__(self, fail=None, answers=None):
        self.calls = []
        self.fail = fail or {}
        self.answers = answers or {}

    def __getattr__(self, name):
        def operation(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            if name in self.fail and args and args[0] in self.fail[name]:
                raise self.fail[name][args[0]]
            return self.answers.get(name)
        return operation


def test_several_selectors_are_acted_on_in_order_until_one_fails():
    browser = Recorder(fail={"clear": {"#b": errors.SelectorError("нет")}})
    command = CLEAR("#a", "#b", "#c", timeout=2)
    with pytest.raises(errors.SelectorError):
        command(browser)
    assert browser.calls == [("clear", ("#a", False, 2.0), {}), ("clear", ("#b", False, 2.0), {})]
    assert command._selector == ["#a", "#b", "#c"]


def test_a_failed_call_keeps_the_last_messages():
    browser = Recorder(answers={"click": ""})
    command = CLICK("#a")
    command(browser)
    assert command.message() == [""]
    browser.fail = {"click": {"#b": errors.ActionError("нет")}}
    command._selector = ["#a", "#b"]
    with pytest.raises(errors.ActionError):
        command(browser)
    assert command.message() == [""]


def test_frame_hands_each_selector_alone_and_no_wait():
    browser = Recorder()
    FRAME("#f1", ["#f2", "#f3"])(browser)
    FRAME()(browser)
    FRAME("")(browser)
    assert browser.calls == [("frame", ("#f1",), {}), ("frame", (["#f2", "#f3"],), {}),
                             ("frame", (), {}), ("frame", ("",), {})]


def test_list_selectors_go_whole_to_single_selector_commands():
    browser = Recorder()
    KEY(["#a", "#b"], "x")(browser)
    DATA_ATTR(["#a", "#b"], "t", "v")(browser)
    DATA(["#a", "#b"], "x")(browser)
    assert browser.calls == [
        ("set_key", (["#a", "#b"], "x", False, 0.0), {}),
        ("set_attribute", (["#a", "#b"], "t", "v", 0.0), {}),
        ("set_data", ("#a", "x", False, True, 0.0, 0.0, ""), {}),
        ("set_data", ("#b", "x", False, True, 0.0, 0.0, ""), {})]


def test_count_absorbs_only_a_refused_selector():
    command = COUNT("li")
    command._data = 5
    command(Recorder(fail={"count_elements": {"li": errors.SelectorError("нет")}}))
    assert command.get_data() == 0
    with pytest.raises(errors.ActionError):
        command(Recorder(fail={"count_elements": {"li": errors.ActionError("нет")}}))


def test_one_of_several_values_fails_and_keeps_them():
    command = ONE("li")
    with pytest.raises(errors.Failed) as caught:
        command(Recorder(answers={"element_properti": ["a", "b"]}))
    assert caught.value.args == ("Найдено более одного элемента!",) and command.get_data() == ["a", "b"]
    zero = ONE("li")
    zero(Recorder(answers={"element_properti": [0]}))
    assert zero.get_data() == 0
