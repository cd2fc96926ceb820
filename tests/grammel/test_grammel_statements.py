"""The statements: variables, flow plans, stops and skips, checks, messages
and pauses; their plans, printable forms, debug pairs and weights."""
import sys
import time

import pytest

import errors
import grammel
from grammel import (ARG, ASSERT, FATAL, IF, LOOP, PAUSE, PRINT, SKIP_STEP, SKIP_TEST,
                     STOP_TEST, WARNING, WHILE, Lazy)
from support.grammel_fakes import READ, Browser, ChangingBrowser, Command, Named, Timed, timed, waits


# Text bodies become scripts of the test model.
needs_script = pytest.mark.skipif(not hasattr(grammel, "SCRIPT"), reason="no SCRIPT in grammel")


@pytest.fixture
def browser(request):
    name = "st-" + request.node.name.replace("[", "-").replace("]", "")[:40]
    return Browser(name.lower().replace(" ", ""))


# ---- ARG ----

def test_arg_write_then_read(browser):
    write = ARG(" My Name", "Ann")
    assert repr(write) == " My Name = 'Ann'"
    write(browser)
    assert browser.test.scope.myname == "Ann"
    assert write.get_data() == "Ann" and repr(write) == "myname = 'Ann'"
    assert write.warning_data() == []
    again = ARG("myname", "Bob")
    again(browser)
    assert again.warning_data() == [("Аргумент был ранее определён.", "myname")]
    assert again.warning_data() is again.warning_data()
    assert browser.test.scope.myname == "Bob"
    read = ARG("myname", default="zzz")
    read(browser)
    assert read.get_data() == "Bob"
    assert read.debug_data() == [("Аргумент", "myname"), ("Значение", None),
                                 ("По умолчанию", "zzz"), ("Вернул", "Bob")]


def test_arg_reads_defaults_and_unset(browser):
    assert ARG("x").get_data() == ""
    with_default = ARG("missing", default=Lazy(3))
    assert repr(with_default) == "ARG('missing', default=Lazy(3))"
    with_default(browser)
    assert with_default.get_data() == 3
    for statement in (ARG("missing"), ARG("missing", default=0)):
        statement(browser)
        unset = statement.get_data()
        assert type(unset) is grammel.Nothing and repr(unset) == "Nothing(missing)"
    zero = ARG("zero", 0)
    zero(browser)
    assert browser.test.scope.zero == 0 and repr(zero) == "zero"


def test_arg_resolves_values(browser):
    getter = Timed(5)
    ARG("got", getter)(browser)
    assert browser.test.scope.got == 5 and getter.reads == 1
    browser.test.scope.lazy = Timed(1, 2, delay=0.05)
    read = ARG("lazy")
    read(browser)
    assert read.get_data() == 1
    time.sleep(0.06)
    read(browser)
    assert read.get_data() == 2
    with pytest.raises(ValueError, match="Недопустимое значение идентификатора!"):
        ARG(" '' ", 1)(browser)
    with pytest.raises(errors.NothingError):
        ARG("n", grammel.Nothing("n"))(browser)
    assert "n" not in browser.test.scope


def test_arg_keeps_the_scope_intact(browser):
    scope = browser.test.scope
    name = scope._name
    ARG("_name", "x")(browser)
    ARG("_data", "y")(browser)
    assert scope._name == name and isinstance(scope._data, dict)
    read = ARG("_name")
    read(browser)
    assert read.get_data() == "x"


# ---- LOOP, WHILE, IF ----

def test_flow_plans(browser):
    count = Timed(2)
    lazy_loop = LOOP(count, (Lazy(), Lazy()))
    assert repr(lazy_loop).startswith("LOOP(Timed(2), ")
    assert lazy_loop(browser) == (2, lazy_loop._act)
    assert lazy_loop(browser) == (2, lazy_loop._act) and count.reads == 1
    assert repr(lazy_loop) == "LOOP(2, (Lazy, Lazy))"
    condition = Lazy(1) == 1
    body = Lazy()
    plan = WHILE(condition, body)(browser)
    assert plan[0] is condition and plan[1] is body and plan[2] == 0
    assert WHILE(condition, body, Lazy(5))(browser)[2] == 5
    exp, then, other = IF(condition, body)(browser)
    assert exp is condition and then is body and other is None


@needs_script
def test_text_bodies_become_scripts(browser):
    SCRIPT = grammel.SCRIPT
    loop = LOOP(3, "login")
    assert type(loop._act) is SCRIPT and str(loop._act) == "login"
    assert type(WHILE(True, "login")._act) is SCRIPT
    branch = IF(True, "login", "other")
    assert branch._data1 == "login"
    exp, then, other = branch(browser)
    assert exp is True and type(then) is SCRIPT and str(then) == "login"
    assert type(other) is SCRIPT and branch._data1 is then
    assert len(WHILE(Command(), SCRIPT("x"))) == 2


@pytest.mark.parametrize("statement,shown,text", [
    (lambda: LOOP(3, Named("A")), "LOOP(3, A)", "A"),
    (lambda: WHILE(Named("C"), Named("A")), "WHILE(C, A, 0)", "A"),
    (lambda: IF(Named("C"), Named("A")), "IF(C, A)", "C"),
    (lambda: IF(Named("C"), Named("A"), None), "IF(C, A)", "C"),
    (lambda: IF(Named("C"), Named("A"), Named("B")), "IF(C, A, B)", "C"),
])
def test_flow_printable_forms(statement, shown, text):
    assert repr(statement()) == shown and str(statement()) == text


def test_flow_debug_pairs():
    a, c = Named("A"), Named("C")
    assert LOOP(2, a).debug_data() == [("Количество повторов", 2), ("Действие", a)]
    assert WHILE(c, a, 4).debug_data() == [("Выражение", c), ("Действие", a), ("max итераций", 4)]
    assert IF(c, a).debug_data() == [("Выражение", c), ("Действие 1", a), ("Действие 2", None)]


def weight_cases():
    k = Command()          # weight 1
    p = PAUSE(3)           # weight 4
    return [
        (LOOP(3, (1, 2)), 6), (LOOP(0, k), 0), (LOOP(Lazy(), p), 4), (LOOP(-2, p), 0),
        (LOOP(float("inf"), p), 4), (LOOP(10 ** 30, p), sys.maxsize),
        (LOOP(2, print), 2),
        (WHILE(k, p, 3), 24), (WHILE(k, p, Lazy()), 8),
        (WHILE(k, p, -3), 8),
        (IF(True, "a", "b"), 1), (IF(Lazy() == 1, k, p), 6), (IF(Lazy() == 1, "a", p), 2),
        (IF(Lazy() == 1, p), 6),
        (PAUSE(), 2), (PAUSE(0), 1), (PAUSE(0.4), 1), (PAUSE(0.5), 1), (PAUSE(1.5), 3),
        (PAUSE(2.5), 3), (PAUSE(3), 4), (PAUSE(-5), 0), (PAUSE(float("inf")), 1),
        (PAUSE("x"), 1), (PAUSE(Lazy(2)), 1),
        (ASSERT(), 0), (ASSERT(p), 4), (FATAL(Lazy() + Lazy()), 2), (ASSERT("text"), 0),
        (ARG("x", 1), 0), (STOP_TEST(p), 0), (WARNING("w"), 0), (PRINT(p), 0),
    ]


@pytest.mark.parametrize("index", range(len(weight_cases())))
def test_weights_are_whole_numbers(index):
    statement, weight = weight_cases()[index]
    assert len(statement) == weight


# ---- STOP_TEST, SKIP_TEST, SKIP_STEP ----

@pytest.mark.parametrize("cls,initial", [(STOP_TEST, True), (SKIP_TEST, False), (SKIP_STEP, False)])
def test_stops_without_predicate(cls, initial, browser):
    statement = cls()
    assert statement.get_data() is initial
    assert statement.message() == ([""] if initial else [])
    statement(browser)
    assert statement.get_data() is True and statement.message() == [""]
    assert repr(statement) == cls.__name__ and len(statement) == 0
    assert statement.debug_data() == [("Выражение", None), ("Сообщение", [""])]


@pytest.mark.parametrize("cls", [STOP_TEST, SKIP_TEST, SKIP_STEP])
def test_stops_with_predicate(cls, browser):
    no = cls(False, "why")
    no(browser)
    assert no.get_data() is False and no.message() == [] and repr(no) == cls.__name__
    yes = cls(predicat=True, message=Lazy("why"))
    yes(browser)
    assert yes.get_data() is True and yes.message() == ["why"]
    assert repr(yes) == cls.__name__ + "(True)"
    command = Command(["a"])
    lazy = cls(command)
    assert repr(lazy) == cls.__name__ + "(K)"
    lazy(browser)
    assert lazy.get_data() == ["a"] and repr(lazy) == cls.__name__ + "(['a'])"
    with waits(0.2):
        becomes = cls(Timed(0, 1, delay=0.05) == 1)
        becomes(browser)
    assert becomes.get_data() is True


# ---- ASSERT, FATAL ----

@pytest.mark.parametrize("cls,error", [(ASSERT, errors.Failed), (FATAL, errors.FatalError)])
def test_check_on_a_value_that_changes_over_time(cls, error):
    with waits(1.0):
        passing = cls(READ() > 3, "мало")
        result, took = timed(passing, ChangingBrowser(1, 4, delay=0.3))
        assert result is None and 0.3 <= took < 0.6
        failing = cls(READ() > 3, "мало")
        start = time.monotonic()
        with pytest.raises(error) as caught:
            failing(ChangingBrowser(1))
        assert time.monotonic() - start >= 1.0
    assert caught.value.args == (False,)
    assert failing.debug_data() == [("Выражение", failing.get_data()), ("Сообщение", "мало")]
    assert failing.message() == ["мало"]
    assert repr(failing) == cls.__name__ + "(READ > 3)"


@pytest.mark.parametrize("cls,error", [(ASSERT, errors.Failed), (FATAL, errors.FatalError)])
def test_check_failures(cls, error, browser):
    empty = cls()
    with pytest.raises(error) as caught:
        empty(browser)
    assert caught.value.args == ("",) and repr(empty) == cls.__name__ and len(empty) == 0
    assert empty.debug_data() == [("Выражение", None), ("Сообщение", "")]
    limit = cls("Превышено максимальное число итераций", "ignored")
    with pytest.raises(error, match="^Превышено максимальное число итераций$"):
        limit(browser)
    assert limit.message() == ["Превышено максимальное число итераций"]
    assert cls([0]).__call__(browser) is None  # a non-empty list holds
    # an evaluation that raises: the message, else the caught text
    with pytest.raises(error) as caught:
        cls(Command(raises=KeyError("k")), "сообщение")(browser)
    assert caught.value.args == ("сообщение",)
    assert isinstance(caught.value.__context__, KeyError)
    try:
        raise RuntimeError("outer")
    except RuntimeError:
        with pytest.raises(error) as caught:
            cls(Command(raises=KeyError("k")), "m")(browser)
    assert isinstance(caught.value.__context__, KeyError)
    first = cls(Command(raises=ValueError("first")))
    with pytest.raises(error, match="^first$"):
        first(browser)
    first._data.raises = ValueError("second")
    with pytest.raises(error, match="^first$"):
        first(browser)
    with pytest.raises(errors.NothingError):
        cls(grammel.Nothing("n"))(browser)
    with pytest.raises(errors.NothingError):
        repr(cls(grammel.Nothing("n")))


def test_check_message_is_resolved_first(browser):
    message = Timed("resolved")
    check = ASSERT(True, message)
    check(browser)
    assert check._message == "resolved" and check.message() == ["resolved"]
    bad = ASSERT(True, Command(raises=KeyError("m")))
    with pytest.raises(KeyError):
        bad(browser)


def test_checks_convert_each_other(browser):
    inner = ASSERT(Lazy(0) == 1, "inner")
    fatal = FATAL(inner)
    assert fatal.get_data() is inner.get_data() and fatal._message == ["inner"]
    with waits(0.05), pytest.raises(errors.FatalError):
        fatal(browser)
    assert FATAL(inner, "own")._message == "own"
    back = ASSERT(FATAL(Lazy(0) == 1))
    assert back.get_data()._operator == "EQ"
    # a check of the same kind runs as a command: its failure becomes ours
    nested = ASSERT(ASSERT(False, "deep"))
    with pytest.raises(errors.Failed, match="^deep$"):
        nested(browser)


def test_check_passes_command_answers_through(browser):
    command = Command("ok")
    check = ASSERT(command, "never shown")
    check(browser)
    assert check.message() == ["from command"]
    assert check.warning_data() == [("warned", "")]
    assert check.debug_data() == [("Команда", "ok")]


# ---- WARNING, PAUSE, PRINT ----

def test_warning(browser):
    empty = WARNING()
    assert repr(empty) == "WARNING" and empty.warning_data() == []
    assert empty.debug_data() == [("Сообщение", ())]
    empty(browser)
    assert empty.debug_data() == [("Сообщение", [])]
    one = WARNING("t")
    assert repr(one) == "WARNING(t)" == str(one) and one.warning_data() == [("t", "")]
    one(browser)
    assert repr(one) == "WARNING(['t'])" and one.warning_data() == [("t", "")]
    several = WARNING("a", Lazy(2))
    assert repr(several) == "WARNING(a, Lazy(2))"
    several(browser)
    assert several.warning_data() == [("a", ""), (2, "")]
    assert repr(several) == "WARNING(['a', 2])" and len(several) == 0


def test_pause(browser):
    default = PAUSE()
    assert repr(default) == "PAUSE" and default.debug_data() == [("Время задержки", 1.0)]
    zero = PAUSE(0)
    assert repr(zero) == "PAUSE(0)" and timed(zero, browser)[1] < 0.05
    short = PAUSE(timer=Lazy(0.1))
    assert repr(short) == "PAUSE"
    assert timed(short, browser)[1] >= 0.1
    assert repr(short) == "PAUSE(0.1)" and short._time == 0.1
    for bad, error in ((-1, ValueError), ("x", TypeError)):
        statement = PAUSE(bad)
        with pytest.raises(error):
            statement(browser)


def test_print(browser):
    empty = PRINT()
    assert repr(empty) == "PRINT()" and empty.message() == []
    empty(browser)
    assert empty.message() == []
    shown = PRINT(1, None, "x")
    assert repr(shown) == "PRINT(1, None, 'x')" == str(shown)
    shown(browser)
    assert shown.message() == ["1", "None", "x"] and shown.message() is shown._mess
    value = Timed("a", "b", delay=0.05)
    lazy = PRINT(value)
    assert lazy.message() == []
    lazy(browser)
    assert lazy.message() == ["a"]
    time.sleep(0.06)
    lazy(browser)
    assert lazy.message() == ["b"] and lazy.debug_data() == [("Сообщение", ["b"])]
    assert lazy.get_data() is None and lazy._data == (value,)


# ---- every statement answers the command protocol ----

STATEMENTS = [ARG("x"), LOOP(1, Lazy()), WHILE(Lazy(), Lazy()), IF(True, Lazy()), STOP_TEST(),
              SKIP_TEST(), SKIP_STEP(), FATAL(), ASSERT(), WARNING(), PAUSE(), PRINT()]


@pytest.mark.parametrize("statement", STATEMENTS, ids=lambda s: type(s).__name__)
def test_statement_answers_the_protocol(statement):
    assert isinstance(statement, grammel.WebDSL) and bool(statement) is True
    assert isinstance(statement.timeout(), float)
    assert isinstance(statement.message(), list)
    assert isinstance(statement.warning_data(), list)
    assert all(len(p) == 2 for p in statement.debug_data())
    assert statement.screenshots() == []
    assert isinstance(len(statement), int) and len(statement) >= 0
    assert isinstance(repr(statement), str)
    assert statement.filename == "" and statement.lineno == ""


# ---- nodes held by statements, wrong calls ----

def test_statements_holding_a_node_ask_only_whether_it_is_there(browser):
    node = Named("V", 3) == 3
    for built in (ASSERT(node), FATAL(node, "m"), IF(node, node, node), WHILE(node, node),
                  STOP_TEST(node), SKIP_STEP(node), WARNING(node), ARG("x", default=node)):
        assert "V == 3" in repr(built)
        len(built)
        built.debug_data()
    check = ASSERT(node)
    check(browser)
    assert check.message() == []
    placed = Command()
    placed.set_file_info("/t/a.py", 7)
    assert ((placed > 1) & (Named("V", 3) == 3)).lineno == 7


@pytest.mark.parametrize("call, words", [
    (lambda: ASSERT(Named() == 1, timeout=60),
     "ASSERT.__init__() got an unexpected keyword argument 'timeout'"),
    (lambda: FATAL(Named() == 1, "m", 3),
     "FATAL.__init__() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: LOOP(3), "LOOP.__init__() missing 1 required positional argument: 'act'"),
    (lambda: IF(Named() == 1, PRINT("a"), expression=1),
     "IF.__init__() got multiple values for argument 'expression'"),
    (lambda: WHILE(Named() == 1, PRINT("a"), limit=3),
     "WHILE.__init__() got an unexpected keyword argument 'limit'"),
    (lambda: PAUSE(1, 2), "PAUSE.__init__() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda: STOP_TEST(when=1), "STOP_TEST.__init__() got an unexpected keyword argument 'when'"),
    (lambda: ARG(), "ARG.__init__() missing 1 required positional argument: 'name'"),
])
def test_a_wrong_call_is_refused_in_the_interpreters_words(call, words):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == words


def test_a_half_built_statement_still_prints():
    for cls in (ASSERT, IF, LOOP, WHILE, PAUSE, STOP_TEST, WARNING, ARG):
        half = cls.__new__(cls)
        assert repr(half).startswith("<grammel.%s object at " % cls.__name__)
    half = grammel.Expression.__new__(grammel.Expression, "EQ", 1, 2)
    assert "Expression object" in repr(half)
