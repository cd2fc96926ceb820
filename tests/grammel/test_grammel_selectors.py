"""tokenizer, weigh_selector, map_selector and scop_selector."""
import itertools

import pytest

import grammel
from grammel import FP, SCOPE, SP, map_selector, scop_selector, tokenizer, weigh_selector

_serial = itertools.count()


@pytest.mark.parametrize("token,is_null,expected", [
    (" My 'Script' \"One\" ", False, "myscriptone"),
    ("A\tB", False, "a\tb"),
    ("ЛОГИН Форма", False, "логинформа"),
    (None, False, "none"),
    (42, False, "42"),
    ("", True, ""),
    ("  ", True, ""),
])
def test_tokenizer(token, is_null, expected):
    assert tokenizer(token, is_null) == expected


@pytest.mark.parametrize("token", ["", "   ", "' \""])
def test_tokenizer_refuses_empty(token):
    with pytest.raises(ValueError) as info:
        tokenizer(token)
    assert info.value.args == ("Недопустимое значение идентификатора!",)


@pytest.mark.parametrize("selector,weigh,timeout,expected", [
    ("//a", 0, 0, 1),
    ("//a", 5, 0, 6),
    ("//a", 5, 10, 30),
    (["//a", "//b"], 5, 10, 60),
    ([], 0, 10, 0),
    ((), 3, 0, 0),
    (None, 2, 0, 3),
    (FP("a", "b", "c"), 0, 0, 7),
    (SP("a", "b", "c"), 4, 0, 9),
    ([FP("a", "b", "c"), "x"], 2, 0, 12),
    ({"a", "b"}, 1, None, 4),
    # Whole numbers, never negative (lengths must be).
    ("x", 0, 3, 2),
    ("x", -5, 0, 0),
    ("x", 0.2, 0, 2),
])
def test_weigh_selector(selector, weigh, timeout, expected):
    got = weigh_selector(selector, weigh, timeout)
    assert got == expected and type(got) is int


@pytest.mark.parametrize("answer", [lambda many: many, lambda many: ["yes"] if many else []])
def test_the_collection_rule_is_taken_by_its_truth(monkeypatch, answer):
    """is_collect as the module binds it may answer with any value: its truth
    counts, as the interpreter takes it."""
    monkeypatch.setattr(grammel, "is_collect", lambda value: answer(isinstance(value, tuple)))
    assert weigh_selector(("//a", "//b"), 5) == 12 and weigh_selector("//a", 5) == 6


def test_weigh_selector_defaults_and_recursion():
    assert weigh_selector("x") == 1
    loop = []
    loop.append(loop)
    with pytest.raises(RecursionError):
        weigh_selector(loop)


@pytest.mark.parametrize("selector,expected", [
    (None, []),
    ("", []),
    ([], []),
    (("a", "b"), ["<a>", "<b>"]),
    ("a", "<a>"),
    ([["a", "b"]], ["<['a', 'b']>"]),
])
def test_map_selector(selector, expected):
    calls = []

    def call(x):
        calls.append(x)
        return "<%s>" % (x,)
    assert map_selector(selector, call) == expected
    assert len(calls) == (len(expected) if isinstance(expected, list) else 1)


def test_map_selector_pointer_is_one_selector():
    fp = FP()
    assert map_selector(fp, lambda x: x) is fp


@pytest.fixture
def scope_name():
    return "Sel Scope %d" % next(_serial)


def test_scop_selector_table(scope_name):
    key = tokenizer(scope_name, True)
    sc = SCOPE(scope_name)
    sc["var"] = 1
    sc["a/b"] = 2
    sc["Var"] = 3
    SCOPE()["top%s" % key] = 4
    cases = [
        ("scope::%s/var" % key, 1),
        ("scope::%s/a/b" % key, 2),
        ("scope::%s/Var" % scope_name.upper(), 3),
        ("scope::top%s" % key, 4),
        ("scope::/top%s" % key, 4),
    ]
    for text, expected in cases:
        assert scop_selector(text) == expected, text
    for unchanged in ("Scope::%s/var" % key, " scope::x/var", "xpath:://a", "//div"):
        assert scop_selector(unchanged) is unchanged


def test_scop_selector_missing_variable(scope_name):
    key = tokenizer(scope_name, True)
    for text in ("scope::%s/none" % key, "scope::%s/" % key, "scope::%s/VAR" % key):
        with pytest.raises(ValueError) as info:
            scop_selector(text)
        assert info.value.args == (text,)
    # The look-up made the scope.
    assert key in grammel._DATA_SCOPE
    with pytest.raises(AttributeError):
        scop_selector(5)
