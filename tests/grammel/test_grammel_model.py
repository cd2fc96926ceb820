"""The test model in one process: test classes and construction, attributes
and settings, scripts, steps and the walk of bodies."""
import copy
import sys
import types
import uuid

import pytest

import errors
import grammel
import parameter
from grammel import PAUSE, PRINT, SCOPE, SCRIPT, STEP, TEST, WARNING
from support.grammel_model import Command, browser_extension, commands_in

CONFIG = parameter.CONFIG

pytestmark = pytest.mark.usefixtures("fresh_registries")


def warnings_of(body):
    return [w._message for w in body if isinstance(w, WARNING)]


def is_uuid(text):
    return isinstance(text, str) and str(uuid.UUID(text)) == text


# ---- test classes and registration ----

def test_named_class_copies_test_namespace():
    cls = TEST["  Login  "]
    assert type(cls) is grammel.Tessaly and cls.__bases__ == (object,)
    assert cls.__name__ == "  Login  " and cls.__dict__["__name__"] == "Login"
    assert cls.is_sub_test is False and TEST.is_sub_test is True
    again = cls[42]
    assert again.__dict__["__name__"] == "42" and again is not TEST[42]
    assert {k for k in again.__dict__} - {"__dict__", "__weakref__"} == \
        {k for k in TEST.__dict__} - {"__dict__", "__weakref__"}
    t = cls(PRINT("a"))
    assert not isinstance(t, TEST) and t.title == "Login" and str(t) == "Login"
    assert repr(t) == "TEST: <Login>"
    # The copied class has descriptors of its own, so these work.
    assert vars(t)["_args"] is t._args
    assert copy.deepcopy(t).title == "Login"


def test_registration_rules():
    registered = TEST["a"](PRINT("x"))
    TEST["no body"]()
    TEST["inactive"](PRINT("x"), active=0)
    TEST["copy"](PRINT("x"), no_scope=True)
    sub = TEST(PRINT("x"))
    assert sub.title == "TEST" and sub.is_sub_test

    class Derived(TEST):
        pass

    class Registered(TEST):
        is_sub_test = False

    Derived(PRINT("x"))
    mine = Registered(PRINT("x"))
    assert grammel._TEST_SCOPE == [registered, mine]
    assert Derived.is_sub_test is True and Registered.is_sub_test is False


def test_duplicate_identifier_refused():
    first = TEST[" Вход "](PRINT("x"), test_id="T1")
    cls = TEST[" Выход "]
    line = sys._getframe().f_lineno + 2
    with pytest.raises(errors.TestConfigError) as info:
        cls(PRINT("y"), test_id="T1", active=False)
    assert info.value.args == (
        'Идентификатор T1 теста " Выход " (%s, %d) не уникален!\n'
        "Пересечение с тестом Вход (%s, %d)" % (__file__, line, __file__, first.lineno),)
    assert grammel._TEST_SCOPE == [first]
    # Compared as text: the number 1 meets the text 1; case counts.
    TEST["n"](PRINT("x"), test_id=1)
    with pytest.raises(errors.TestConfigError):
        TEST["m"](PRINT("x"), test_id="1")
    TEST["t"](PRINT("x"), test_id="t1")
    TEST["c"](PRINT("x"), test_id="T1", no_scope=True)
    # An inactive first test is not registered, so its identifier is free.
    TEST["i"](PRINT("x"), test_id="X", active=False)
    TEST["j"](PRINT("x"), test_id="X")


def test_failed_construction_leaves_the_registry():
    kept = TEST["ok"](PRINT("x"), test_id="K")
    with pytest.raises(errors.TestConfigError):
        TEST["broken"](PRINT("x"), tags=5)
    assert grammel._TEST_SCOPE == [kept]
    TEST["later"](PRINT("x"), test_id="L")  # the identifier check still reads every test


def test_a_test_joins_the_registry_once_built():
    """Another thread lists the tests while tests are built: it never meets
    one half-made (the switch interval is cut to make the race likely)."""
    import threading
    failures = []
    done = threading.Event()

    def build():
        try:
            for n in range(1500):
                TEST["t%d" % n](PRINT("x"), tags="a,b", owner="me", epic="e", story="s")
        finally:
            done.set()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        builder = threading.Thread(target=build)
        builder.start()
        while not done.is_set():
            try:
                TEST.list_test()
            except Exception as e:  # noqa: BLE001 - any failure is the fault
                failures.append(repr(e))
        builder.join()
    finally:
        sys.setswitchinterval(interval)
    assert failures == [] and len(grammel._TEST_SCOPE) == 1500


@pytest.mark.parametrize("attribute, value", [
    ("repeated", "two"), ("retries", "many"), ("retries_sleep", "long"), ("tags", 5),
    ("browser", 5), ("size", "wide"), ("size", (1, 2, 3)), ("repeated", float("inf")),
])
def test_a_wrong_kind_of_attribute_names_the_test(attribute, value):
    line = sys._getframe().f_lineno + 2
    with pytest.raises(errors.TestConfigError) as caught:
        TEST["Broken one"](PRINT("x"), **{attribute: value})
    assert str(caught.value) == "Неверное значение атрибута %s теста \"Broken one\" (%s, %d): %r" % (
        attribute, __file__, line, value)
    assert grammel._TEST_SCOPE == []


def test_identifier_check_follows_changes_made_to_the_registry():
    first = TEST["a"](PRINT("x"), test_id="A")
    grammel._TEST_SCOPE.clear()
    second = TEST["b"](PRINT("x"), test_id="A")   # the identifier is free again
    grammel._TEST_SCOPE.append(first)
    with pytest.raises(errors.TestConfigError) as info:
        TEST["c"](PRINT("x"), test_id="A")
    assert "Пересечение с тестом a " in info.value.args[0]   # the last registered one
    grammel._TEST_SCOPE.remove(first)
    with pytest.raises(errors.TestConfigError) as info:
        TEST["d"](PRINT("x"), test_id="A")
    assert "Пересечение с тестом b " in info.value.args[0]
    grammel._TEST_SCOPE.remove(second)
    TEST["e"](PRINT("x"), test_id="A")
    assert [t.title for t in grammel._TEST_SCOPE] == ["e"]


@pytest.mark.parametrize("traced", [False, True])
def test_positions_far_down_a_long_module(tmp_path, config, traced):
    count = 400
    lines = ["from grammel import TEST, PRINT"]
    lines += ["TEST['t%d'](PRINT('a'), PRINT('b'))" % n for n in range(count)]
    path = tmp_path / "long.py"
    path.write_text("\n".join(lines) + "\n")
    config(TEST_CONFIG_PATH=str(tmp_path))
    code = compile(path.read_text(), str(path), "exec")
    if traced:
        sys.settrace(lambda *a: None)
    try:
        exec(code, {})
    finally:
        sys.settrace(None)
    tests = grammel._TEST_SCOPE
    assert [t.lineno for t in tests] == list(range(2, count + 2))
    for t in (tests[0], tests[-1]):
        printed = [x for x in t._script._script if isinstance(x, PRINT)]
        copies = copy.deepcopy(printed)
        assert [(p.filename, p.lineno) for p in printed + copies] == [(str(path), t.lineno)] * 4


# ---- construction and attributes ----

def test_defaults_and_their_order():
    t = TEST["x"](PRINT("a"))
    assert list(t._args) == ["tags", "single_thread", "active", "negative", "flaky", "severity",
                             "description", "epic", "feature", "story", "issue", "owner",
                             "tms_link"]
    assert t._args["tags"] == frozenset() and t._args["active"] is True
    assert t._args["severity"] == "NORMAL" and t._args["single_thread"] == CONFIG.SINGLE_THREADS
    # The test folder is unset here: the whole path of this file.
    assert t._args["epic"] == __file__ and t.no_scope is False
    assert t._status == "UNKNOWN" and t._parent is None and t._parameter == []
    assert is_uuid(t._id) and is_uuid(t._scope_uuid) and t._id != t._scope_uuid
    assert t.uuid == t._id and t.scope_uuid == t._scope_uuid and t.parent_uuid == ""
    assert warnings_of(t._script._script) == []


def test_unknown_and_wrong_attributes_warned_and_dropped():
    body = PRINT("body")
    t = TEST["x"](body, Fatality=0, b=1, a=None, description=None, Test_ID=5, tags=["Smoke ", 5])
    assert t._script._script[2] is body
    assert warnings_of(t._script._script) == [
        ("Неверный тип атрибутов теста: a,description",),
        ("Неизвестные атрибуты теста: a,b",)]
    assert list(t._args)[:3] == ["fatality", "test_id", "tags"]
    assert "a" not in t._args and "b" not in t._args and t._args["description"] == ""
    assert t._args["test_id"] == 5 and t._id == "5" and t.fatality is False
    assert t._args["tags"] == {"smoke", "5"}
    # Capitals escape the creation step's own keyword checks.
    assert grammel._TEST_SCOPE == [t]


@pytest.mark.parametrize("tags, expected", [
    ("Smoke,,Regress ", {"smoke", "regress"}),
    ("smoke, regress", {"smoke", " regress"}),
    (["Smoke ", 5], {"smoke", "5"}),
    ({"A"}, {"a"}),
    (0, set()),
    ("", set()),
    (None, set()),
])
def test_tag_process(tags, expected):
    result = grammel.tag_process(tags)
    assert result == expected and type(result) is set
    with pytest.raises(TypeError):
        grammel.tag_process(5)


def test_tags_property_strips_again():
    assert TEST["x"](PRINT("a"), tags="smoke, Regress").tags == {"smoke", "regress"}


# ---- settings ----

def test_settings_without_attributes(config):
    t = TEST["x"](PRINT("a"))
    assert t.trigger == "" and t.fatality is CONFIG.TEST_FATALITY
    assert t.retries == 0 and t.repeated == CONFIG.TEST_REPEATED
    assert t.retries_sleep == CONFIG.RETRIES_SLEEP and t.parameters == {}
    assert t.is_negative is False and t.description == "" and t.tags == set()
    config(RETRIES_MODE="ALL")
    assert t.retries == CONFIG.RETRIES and t.repeated == 1


@pytest.mark.parametrize("mode, attrs, selected", [
    ("OFF", {"flaky": True}, False),
    ("ALL", {}, True),
    ("FLAKY", {}, False),
    ("FLAKY", {"flaky": True}, True),
    ("CRITICAL", {"severity": "BLOCKER"}, True),
    ("CRITICAL", {"severity": "CRITICAL"}, True),
    ("BLOCKER", {"severity": "CRITICAL"}, False),
])
def test_retry_selection(config, mode, attrs, selected):
    config(RETRIES_MODE=mode)
    t = TEST["x"](PRINT("a"), retries="2", repeated=5, **attrs)
    assert bool(t.is_retries) is selected
    assert (t.retries, t.repeated) == ((2, 1) if selected else (0, 5))


def test_conversions_of_settings():
    t = TEST["x"](PRINT("a"), retries_sleep="0.5", repeated=2.9, fatality="0", trigger="Mine")
    assert t.retries_sleep == 0.5 and t.repeated == 2 and t.fatality is True
    assert t.trigger == "Mine"
    assert TEST["y"](PRINT("a"), fatality="").fatality is False


def test_parameter_sets():
    t = TEST["x"](PRINT("a"))
    assert t(1, 2, a=1) is None
    t(3, b=2)
    t()
    assert t._parameter == [((1, 2), {"a": 1}), ((3,), {"b": 2}), ((), {})]
    assert t.parameters == {0: 3, 1: 2, "a": 1, "b": 2}
    u = TEST["y"](PRINT("a"))
    u(**{" Browser ": 1, "A": 1, "a": 2})
    assert u._parameter == [((), {"browser": 1, "a": 2})]


@pytest.mark.parametrize("size, expected", [
    ("300x100", (516, 134)),
    ("1280 X 720", (1280, 720)),
    ("1280,720", (1280, 720)),
    ("1280;720", (1280, 720)),
    ("x1280xx720x", (1280, 720)),
    ((1280, 720), (1280, 720)),
    ((800.7, 600.2), (800, 600)),
    ("maximize", "maximize"),
    ("minimize", "minimize"),
    ("", "config"),
    (0, "config"),
])
def test_window_size(size, expected):
    t = TEST["x"](PRINT("a"), size=size)
    assert t.size == (CONFIG.PAGE_SIZE if expected == "config" else expected)


@pytest.mark.parametrize("size, error", [
    ("1280x720x2", TypeError), ("fullscreen ", TypeError), ("Maximize", ValueError),
    ((1, 2, 3), TypeError), (5, TypeError)])
def test_window_size_refused(size, error):
    # Refused when the test is built, naming the test.
    with pytest.raises(errors.TestConfigError) as info:
        TEST["x"](PRINT("a"), size=size)
    assert str(info.value).startswith('Неверное значение атрибута size теста "x" (')


def test_properties_are_read_only():
    t = TEST["x"](PRINT("a"))
    for name in ("status", "uuid", "title", "retries"):
        with pytest.raises(AttributeError):
            setattr(t, name, 1)
    assert TEST.__dict__["__bool__"] is TEST.__dict__["__nonzero__"]
    assert SCRIPT.__dict__["__deepcopy__"] is SCRIPT.__dict__["__copy__"]
    assert STEP.__dict__["__repr__"] is STEP.__dict__["__str__"]


def test_file_info():
    # With the test folder unset, tests and scripts take the innermost frame
    # of any existing file.
    t, line = TEST["x"](PRINT("a")), sys._getframe().f_lineno
    assert (t.filename, t.lineno) == (__file__, line)
    s, line = SCRIPT["x"](PRINT("a")), sys._getframe().f_lineno
    assert (s.filename, s.lineno) == (__file__, line)
    t.set_file_info("/t/a.py", 7)
    assert (t.filename, t.lineno) == ("/t/a.py", 7)


# ---- scripts ----

def test_named_scripts_register_by_token():
    cls = SCRIPT["Log In"]
    assert cls.__name__ == "login" and cls._Id == "login" and cls.scope is True
    assert str(cls) == "login" and SCRIPT["Log In"] is not cls
    assert grammel._SCRIPT_SCOPE == {}
    empty = cls()
    assert grammel._SCRIPT_SCOPE == {} and len(empty) == 1 and empty and str(empty) == "login"
    s = cls(PRINT("a"), PAUSE(2))
    assert SCRIPT.get_script("login") is s and SCRIPT.get_script(cls) is s
    assert SCRIPT.has_script(cls) and SCRIPT.has_script(s) and not SCRIPT.has_script("Log In")
    assert repr(s) == "SCRIPT: <login>" and s.Id == "login" and len(s) == 3
    assert copy.copy(s) is s and copy.deepcopy(s) is s
    SCRIPT["other"](PRINT("b"))
    assert SCRIPT.get_names() == ("login", "other")
    with pytest.raises(KeyError):
        SCRIPT.get_script("Log In")


def test_duplicate_script_token():
    first = SCRIPT["x"](PRINT("a"))
    line = sys._getframe().f_lineno + 2
    with pytest.raises(errors.TestConfigError) as info:
        SCRIPT["X "](PRINT("b"))
    assert info.value.args == ("Идентификатор x не уникален\n файл: %s строка: %d" % (__file__, line),)
    assert grammel._SCRIPT_SCOPE == {"x": first}


def test_script_attributes():
    s = SCRIPT["s"](PRINT("a"), retry=2, Fatality=0, Delay=1)
    assert s.get_args() == {"retry": 2, "fatality": 0, "delay": 1}
    assert s.get_args() is not s._args and s.fatality is False
    assert warnings_of(s._script) == [("Неизвестные атрибуты сценария: retry,delay",)]
    assert SCRIPT["t"](PRINT("a")).fatality is CONFIG.TEST_FATALITY


def test_anonymous_scripts():
    SCRIPT["a"](PAUSE(1))
    SCRIPT["bc"](PAUSE(2), PAUSE(0))
    s = SCRIPT("a", "B c")
    assert isinstance(s, SCRIPT) and s.Id == ("a", "bc") and str(s) == "a, bc"
    assert len(s) == 6 and list(s) == ["a", "bc"] and grammel._SCRIPT_SCOPE.keys() == {"a", "bc"}
    assert SCRIPT(SCRIPT["A"]).Id == ("a",) and SCRIPT(SCRIPT.get_script("a")).Id == ("a",)
    empty = SCRIPT()
    assert not empty and len(empty) == 1 and str(empty) == ""
    other = copy.deepcopy(s)
    assert other is not s and other.Id == s.Id and other._args == s._args
    unknown, line = SCRIPT("a", "zz"), sys._getframe().f_lineno
    with pytest.raises(errors.TestConfigError) as info:
        len(unknown)
    assert info.value.args == ("Не обнаружен SCRIPT с идентификатором \"'zz'\"\n file://%s строка:%d"
                               % (__file__, line),)
    with pytest.raises(ValueError):
        SCRIPT(" '' ")


def test_script_class_refuses_a_namespace_that_is_no_dictionary():
    with pytest.raises(TypeError):
        grammel.MetaScript("x", (), types.MappingProxyType({}))


def test_text_item_of_named_script_weighs_its_length():
    assert len(SCRIPT["w"]("ninechars", PRINT("x"))) == 9
    with pytest.raises(TypeError):
        len(SCRIPT["v"](print))


# ---- steps ----

def test_step_classes():
    a, b = STEP["Шаг"], STEP["Шаг"]
    assert a is not b and a.__name__ == b.__name__ == "Шаг" and str(a) == "Шаг"
    assert type(a) is grammel.MetaStep and not isinstance(a(), STEP) and isinstance(STEP(), STEP)
    with pytest.raises(TypeError):
        STEP[5]


def test_plain_step():
    s, other = STEP(), STEP()
    assert s.name == "STEP" and s and len(s) == 0 and str(s) == "STEP" and repr(s) == "STEP"
    assert s.description == "" and is_uuid(s.uuid) and s.uuid != other.uuid
    assert s.start_time == 0 and s.end_time == 0 and s.parent_uuid == "" and s.get_parent() is None
    s.start()
    s.stop()
    assert 0 < s.start_time <= s.end_time
    nameless = STEP[""]()
    assert not nameless and str(nameless) == nameless.uuid
    nameless += PRINT("x")
    assert nameless


def test_step_attributes():
    s = STEP["x"]("a", "b", Step_ID=7, Description="d", retry=2, Delay=1)
    assert s._args == {"step_id": 7, "description": "d", "retry": 2, "delay": 1}
    assert s.uuid == 7 and str(STEP[""](step_id=7)) == "7"
    assert warnings_of(s._script) == [("Неизвестные атрибуты шага: retry,delay",)]
    assert s._script[1:] == ["a", "b"]
    assert s.get_args() == {"description": "d", "retry": 2, "delay": 1, "step_name": "x"}


def test_step_fatality(config):
    config(TEST_FATALITY=True)
    assert STEP(fatality=0).fatality is False and STEP(fatality="x").fatality is True
    assert STEP().fatality is True
    parent = STEP(fatality=False)
    assert STEP(parent=parent).fatality is False
    assert STEP(parent=parent).parent_uuid == parent.uuid


def test_step_body_operations():
    s = STEP()
    pair = [PRINT("a"), PRINT("b")]
    s += pair
    assert s._script == [pair]
    assert s.__iconcat__(pair) is s and s._script == [pair, *pair]
    with pytest.raises(TypeError):
        s.__iconcat__(5)
    weighted = STEP(PAUSE(2), print, [1, 2], SCRIPT)
    assert len(weighted) == 5


def test_step_parent_and_copies():
    child = STEP["c"](PRINT("a"), description="d")
    assert child.set_parent(None) is child and child.set_parent(TEST(PRINT("x"))) is child
    for parent in (STEP(), STEP["named"]()):
        made = child.set_parent(parent=parent)
        assert made is not child and made.get_parent() is parent and made.uuid != child.uuid
        assert made.name == "c" and made._script == child._script
        assert made._script[0] is child._script[0] and made.get_args() == child.get_args()
        assert made.parent_uuid == parent.uuid and made.start_time == 0
        assert made.set_parent(made) is made
    assert child.get_parent() is None
    flat = copy.copy(child)
    assert flat.uuid == child.uuid and flat.description == "d" and flat._script[0] is child._script[0]
    flat += PRINT("more")
    assert len(child._script) == 1


@pytest.mark.parametrize("keyword", [
    "description", "Description", "DESCRIPTION", " description", "description\t",
    "description\x1f", "\x0bdescription", "x y", "Описание", "ОПИСАНИЕ ", ""])
def test_attribute_keywords_are_lower_cased_and_stripped(keyword):
    expected = keyword.lower().strip()
    s = STEP(**{keyword: "d"})
    assert list(s._args)[0] == expected and s._args[expected] == "d"
    t = TEST["x"](PRINT("a"), **{keyword: "d"})
    assert (t._args.get("description") == "d") is (expected == "description")


def test_identifiers_are_random_version_4_uuids():
    made = [STEP().uuid for _ in range(100)] + [TEST(PRINT("a"))._scope_uuid for _ in range(100)]
    assert len(set(made)) == len(made)
    for text in made:
        u = uuid.UUID(text)
        assert str(u) == text and u.version == 4 and u.variant == uuid.RFC_4122


def test_step_warning_not_repeated_by_copies():
    s = STEP["x"](PRINT("a"), retry=1)
    for made in (copy.copy(s), copy.deepcopy(s), s.set_parent(STEP())):
        assert len(warnings_of(made._script)) == 1 and len(made._script) == 2


# ---- bodies ----

def test_body_grouping_and_script_references():
    login = SCRIPT["login"](PRINT("in"))
    url, click, check = PRINT("url"), PRINT("click"), PRINT("check")
    walked = grammel.ScriptIterator(("Open the shop", url, "Log In", click, "Pay", check), None)
    first, second = list(walked)
    assert first.name == "Open the shop" and second.name == "Pay"
    assert first._script[0] is url and first._script[2] is click and second._script == [check]
    ref = first._script[1]
    assert type(ref) is grammel.MetaScript and str(ref) == "login" and ref is not type(login)
    flat = grammel.ScriptIterator((url, "login", click), None).get_script()
    assert flat[0] is url and str(flat[1]) == "login" and flat[2] is click
    a, b = grammel.ScriptIterator(("One", "Two"), None).get_script()
    assert a._script == [] and b.name == "Two"
    again = list(walked)
    assert again[0] is not first and again[0].uuid != first.uuid
    with pytest.raises(ValueError):
        grammel.ScriptIterator((" ' ",), None).get_script()


def test_body_hands_scope_and_writes_script_arguments():
    named = SCRIPT["shared"](PRINT("a"))
    anonymous = SCRIPT("shared", user="bob")
    step = STEP(PRINT("b"))
    body = grammel.ScriptIterator((anonymous, step, SCRIPT["shared"], named), "scope-1")
    assert anonymous.scope_uuid == "scope-1" and step._scope_uuid == "scope-1"
    # The shared registered script keeps no test's scope.
    assert named.scope_uuid is None
    body.get_script()
    assert SCOPE("scope-1")["user"] == "bob"
    grammel.ScriptIterator((SCRIPT("shared", user="eve"),), None).get_script()
    assert SCOPE("scope-1")["user"] == "bob"


def test_named_script_walked_with_the_given_scope():
    inner = SCRIPT("x", who="inner")
    SCRIPT["x"](PRINT("x"))
    shared = SCRIPT["outer"](STEP["s"](inner), inner)
    for scope_id in ("first", "second"):
        items = grammel.ScriptIterator(shared, scope_id).get_script()
        assert items[0]._scope_uuid == scope_id and items[1] is not inner
        assert SCOPE(scope_id)["who"] == "inner"
    assert inner.scope_uuid is None and shared.scope_uuid is None


def test_body_refuses_tests_that_are_not_sub_tests():
    class NotSub(TEST):
        is_sub_test = False
    sub = TEST(PRINT("a"))
    named = TEST["n"](PRINT("a"))
    assert grammel.ScriptIterator(("Step", sub, named), None).get_script()[0]._script == [sub, named]
    with pytest.raises(TypeError) as info:
        grammel.ScriptIterator((NotSub(PRINT("a")),), None).get_script()
    assert info.value.args == ("Объект не является субтестом",)


@pytest.mark.parametrize("items, weight", [
    ((), 1),
    ((PAUSE(2), print), 5),
    (("Step", PAUSE(2)), 4),
    ((SCRIPT,), 2),
])
def test_body_weight(items, weight):
    assert len(grammel.ScriptIterator(items, None)) == weight


def test_body_weight_of_scripts():
    s = SCRIPT["login"](PAUSE(1), PAUSE(2))
    assert len(grammel.ScriptIterator(("login",), None)) == 2
    assert len(grammel.ScriptIterator((s,), None)) == 6
    with pytest.raises(errors.TestConfigError):
        len(grammel.ScriptIterator((SCRIPT("nope"),), None))


# ---- copies ----

def test_deep_copies_of_a_test_share_no_command():
    shared = SCRIPT["login"](Command("in script"))
    scope = SCOPE("shared data")
    pointer = grammel.FP("#frame", "#button")
    t = TEST["x"](STEP["s"](Command("in step"), STEP["inner"](Command("nested"))),
                  "login", "Text step", Command("plain"), [Command("in list")],
                  SCRIPT("login"), scope, pointer, Command("with scope", scope, pointer))
    one, two = copy.deepcopy(t), copy.deepcopy(t)
    ones, twos, originals = commands_in(one), commands_in(two), commands_in(t)
    assert len(ones) == len(twos) == len(originals) == 5
    assert not {id(c) for c in ones} & {id(c) for c in twos}
    assert not {id(c) for c in ones} & {id(c) for c in originals}
    body = one._script._script
    assert body[-3] is scope and body[-2] is not pointer and len(body[-2]) == len(pointer)
    assert body[-1].args[0] is scope and body[-1].args[1] is body[-2]
    assert one._id == t._id and one._scope_uuid == t._scope_uuid
    assert grammel._TEST_SCOPE == [t]
    walked = list(iter(one))
    assert walked[0].name == "s" and str(walked[1]) == "login" and walked[2].name == "Text step"
    # A shared named script is walked on fresh copies of its items.
    first, second = list(shared), list(shared)
    assert first[0].name == second[0].name == "in script" and first[0] is not second[0]
    assert first[0] is not shared._script[0]


def test_pre_loader_empties_the_registries():
    TEST["x"](PRINT("a"))
    SCRIPT["y"](PRINT("a"))
    SCOPE("z").v = 1
    lists = grammel._TEST_SCOPE, grammel._SCRIPT_SCOPE, grammel._DATA_SCOPE
    assert grammel._pre_loader() is None
    assert lists == ([], {}, {})
    assert lists[0] is grammel._TEST_SCOPE and lists[2] is grammel._DATA_SCOPE
    assert "v" not in SCOPE("z")


# ---- browser set, instances and weight (the configured browsers come from navicor) ----

@pytest.fixture(scope="module")
def modelfox():
    return browser_extension("ModelFox")


@pytest.fixture
def two_browsers(config, modelfox):
    config(BROWSERS="chrome,modelfox")
    return frozenset({"chrome", "modelfox"})


@pytest.mark.parametrize("browser, expected", [
    ("Chrome, ModelFox", {"chrome", "modelfox"}),
    ("chrome,,safari", {"chrome"}),
    (["chrome"], {"chrome"}),
    ("safari", set()),
    (["Chrome"], set()),
])
def test_browser_set(two_browsers, browser, expected):
    t = TEST["x"](PRINT("a"), browser=browser)
    assert t.browser == expected and t.is_active is bool(expected)
    assert t._status == ("UNKNOWN" if expected else "SKIPPED")


def test_browser_set_defaults_and_inactive_tests(two_browsers):
    assert TEST["x"](PRINT("a")).browser == two_browsers
    off = TEST["y"](PRINT("a"), active=0, browser="safari")
    assert off.is_active == 0 and off._status == "UNKNOWN"


def test_instances_and_weight(two_browsers):
    t = TEST["x"](PAUSE(8), repeated=2)
    for n in range(3):
        t(n)
    assert len(t._script) == 10 and t.instances == 12 and len(t) == 120
    spread = TEST["y"](PAUSE(8), repeated=2, single_thread=False)
    spread(1)
    assert len(spread) == 10
    once = TEST["z"](PAUSE(8), repeated=0)
    once(1)
    once(2)
    assert once.instances == 4


def test_argument_record(two_browsers):
    t = TEST["x"](PRINT("a"), browser="chrome", size="1280x720", owner="me")
    record = t.get_args()
    assert record["browser"] == {"chrome"} and record["size"] == (1280, 720)
    assert list(record)[:3] == ["browser", "size", "owner"]
    assert list(record)[-8:] == ["title", "status", "retries", "trigger", "repeated", "fatality",
                                 "parent_uuid", "retries_sleep"]
    assert record["trigger"] == "" and record["retries"] == 0 and record["title"] == "x"
    assert t.get_args() is not record and "title" not in t._args
