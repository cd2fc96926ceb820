"""Status of tests: it only climbs, FAILED turns FATAL for a fatal test, a
negative test reports XFAILED or XPASSED, a higher status reaches the parent;
identity and scope follow the parent; clearing between attempts."""
import pytest

import grammel
from grammel import PRINT, SCOPE, TEST


pytestmark = pytest.mark.usefixtures("fresh_registries")


def run(test, statuses):
    for status in statuses:
        test.set_status(status)
    return test._status, test.status


# Sequences of statuses given to a test, with (stored, reported) after them.
@pytest.mark.parametrize("kind, attrs, sequence, expected", [
    ("normal", {}, [], ("UNKNOWN", "UNKNOWN")),
    ("normal", {}, ["STARTED", "PASSED", "RETRO", "PASSED"], ("RETRO", "RETRO")),
    ("normal", {}, ["STARTED", "FAILED"], ("FATAL", "FATAL")),
    ("normal", {"fatality": False}, ["STARTED", "FAILED", "PASSED"], ("FAILED", "FAILED")),
    ("normal", {}, ["SKIPPED", "ERROR"], ("SKIPPED", "SKIPPED")),
    ("normal", {}, ["STOPPED", "PASSED"], ("STOPPED", "STOPPED")),
    ("negative", {"negative": True}, [], ("UNKNOWN", "XFAILED")),
    ("negative", {"negative": True}, ["STARTED", "PASSED"], ("PASSED", "XFAILED")),
    ("negative", {"negative": True, "fatality": False}, ["FAILED"], ("FAILED", "XFAILED")),
    ("negative", {"negative": True}, ["FAILED"], ("FATAL", "XFAILED")),
    ("negative", {"negative": True}, ["TIMEOUT"], ("TIMEOUT", "XPASSED")),
    ("negative", {"negative": True}, ["ERROR"], ("ERROR", "XPASSED")),
    ("negative", {"negative": True}, ["SKIPPED"], ("SKIPPED", "XPASSED")),
    ("negative", {"negative": True}, ["STOPPED"], ("STOPPED", "XPASSED")),
])
def test_status_sequences(kind, attrs, sequence, expected):
    assert run(TEST["t"](PRINT("a"), **attrs), sequence) == expected


# What reaches the parent: (parent attributes, child attributes, statuses given
# to the child) -> (child stored, parent stored).
@pytest.mark.parametrize("parent_attrs, child_attrs, sequence, expected", [
    ({}, {}, ["STARTED", "PASSED"], ("PASSED", "PASSED")),
    ({}, {}, ["FAILED"], ("FATAL", "FATAL")),
    ({}, {"fatality": False}, ["FAILED"], ("FAILED", "FATAL")),
    ({"fatality": False}, {"fatality": False}, ["FAILED"], ("FAILED", "FAILED")),
    # A negative parent reports XFAILED, so failures stay below it.
    ({"negative": True}, {}, ["FAILED", "TIMEOUT", "ERROR"], ("ERROR", "UNKNOWN")),
    ({"negative": True}, {}, ["XPASSED"], ("XPASSED", "XPASSED")),
    ({"negative": True}, {}, ["SKIPPED"], ("SKIPPED", "SKIPPED")),
])
def test_what_reaches_the_parent(parent_attrs, child_attrs, sequence, expected):
    parent = TEST["p"](PRINT("a"), **parent_attrs)
    child = TEST(PRINT("b"), **child_attrs)
    child.set_parent(parent)
    assert (run(child, sequence)[0], parent._status) == expected


def test_a_stopped_child_still_passes_lower_statuses_on():
    parent = TEST["p"](PRINT("a"))
    parent.set_status("STARTED")
    child = TEST(PRINT("b"))
    child.set_status("STOPPED")
    child.set_parent(parent)
    child.set_status("PASSED")
    assert child._status == "STOPPED" and parent._status == "PASSED"
    other = TEST(PRINT("c"))
    other.set_parent(parent)
    parent.clear(clear_status=True)
    parent.set_status("STARTED")
    other.set_status("STOPPED")
    other.set_status("PASSED")
    assert parent._status == "STOPPED"


def test_the_chain_reaches_the_outermost_test():
    top = TEST["top"](PRINT("a"), fatality=False)
    middle, inner = TEST(PRINT("b"), fatality=False), TEST(PRINT("c"), fatality=False)
    middle.set_parent(top)
    inner.set_parent(middle)
    inner.set_status("FAILED")
    assert (inner._status, middle._status, top._status) == ("FAILED",) * 3
    assert inner.uuid == middle.uuid == top.uuid == inner.parent_uuid
    assert inner.scope_uuid == top.scope_uuid and inner.scope is top.scope


@pytest.mark.parametrize("bad", ["FAILD", None, 5, object()])
def test_unknown_status_refused(bad):
    t = TEST["t"](PRINT("a"))
    t.set_status("STARTED")
    with pytest.raises(TypeError) as info:
        t.set_status(bad)
    assert info.value.args == (bad,) and t._status == "STARTED"


def test_family_rules():
    named = TEST["n"](PRINT("a"))
    sub = TEST(PRINT("b"), test_id="own")
    with pytest.raises(TypeError) as info:
        named.set_parent(TEST(PRINT("c")))
    assert info.value.args == ("Операция доступна только для субтестов",)
    with pytest.raises(TypeError) as info:
        sub.set_parent("not a test")
    assert str(info.value) == "not a test" and sub._parent is None
    # A parent whose identifier is empty counts as none.
    empty = TEST["e"](PRINT("d"), test_id="")
    sub.set_parent(empty)
    assert sub.uuid == "own" and sub.parent_uuid == "" and sub.scope_uuid == sub._scope_uuid
    assert not empty and str(empty) == "e"
    sub.set_parent(named)
    assert sub.uuid == named.uuid and sub.parent_uuid == named.uuid


def test_printable_text_and_truth():
    assert str(TEST[""](PRINT("a"), test_id="id-1")) == "id-1"
    assert repr(TEST["Вход"](PRINT("a"))) == "TEST: <Вход>"
    assert TEST["x"](PRINT("a"))


def test_clear():
    parent = TEST["p"](PRINT("a"))
    child = TEST(PRINT("b"))
    child.set_parent(parent)
    parent.scope.v = 1
    child.set_status("FAILED")
    child.clear()
    assert child._status == "FATAL" and "v" not in parent.scope
    assert SCOPE(parent.scope_uuid) is parent.scope
    parent.scope.w = 2
    parent.clear(clear_status=True)
    assert parent._status == "UNKNOWN" and len(parent.scope) == 0
