"""Version ordering."""
import operator

import pytest

from toolkin import Version

OPS = (operator.eq, operator.gt, operator.lt, operator.ge, operator.le)


@pytest.mark.parametrize("left, right, expected", [
    ("1.10", "1.9", (False, True, False, True, False)),
    ("1.2", "1.2.0", (False, False, False, False, False)),
    ("1.2", "1.2.1", (False, False, True, False, True)),
    ("114.0.5735.90", "114.0.5735.199", (False, False, True, False, True)),
    ("120.0.6099.109", "120.0.6099.71", (False, True, False, True, False)),
    ("1.02.5", "1.2.3", (False, False, False, False, False)),
    ("1.2a", "1.2b", (False, False, True, False, True)),
    ("2", "10", (False, False, True, False, True)),
    ("1.2", "1.2", (True, False, False, True, True)),
    ("", "0", (False, False, False, False, False)),
    ("10a", "9", (False, True, False, True, False)),
    ("1.-5", "1.3", (False, False, True, False, True)),
])
def test_comparisons(left, right, expected):
    a, b = Version(left), Version(right)
    assert tuple(op(a, b) for op in OPS) == expected
    assert (a != b) is (not expected[0])


def test_max_picks_the_newest_and_keeps_the_first_of_unordered():
    versions = ["114.0.5735.90", "114.0.5735.199", "113.0.5672.63"]
    assert str(max(map(Version, versions))) == "114.0.5735.199"
    first = Version("1.2.0")
    assert max([first, Version("1.2")]) is first


@pytest.mark.parametrize("source, components", [
    ("114", ["114"]), ("", [""]), (" 1.2 ", [" 1", "2 "]), ("1..2", ["1", "", "2"]),
    (".1.", ["", "1", ""]),
])
def test_components(source, components):
    v = Version(source)
    assert len(v) == len(components) and list(v) == components
    assert v._source == source and v._version == components
    assert str(v) == repr(v) == source


def test_construction_from_other_objects_and_item_access():
    assert str(Version(114)) == "114" and str(Version(1.5)) == "1.5"
    assert str(Version(None)) == "None" and str(Version(Version("1.02.5"))) == "1.02.5"
    v = Version("1.2.3")
    assert v[0:2] == ["1", "2"] and v[-1] == "3"
    assert Version.__dict__["__str__"] is Version.__dict__["__repr__"]
    assert Version.__bases__ == (object,) and Version.__module__ == "toolkin"
    with pytest.raises(IndexError):
        v[3]
    with pytest.raises(TypeError):
        v["x"]
    with pytest.raises(TypeError):
        hash(v)


def test_other_operands():
    v = Version("1.2")
    assert v == ["1", "2"] and v == "12"
    assert v < ["1", "3"]
    with pytest.raises(TypeError):
        v == 5
    with pytest.raises(TypeError):
        v > 5
    with pytest.raises(TypeError):
        v > ["1", 3]
    with pytest.raises(TypeError):
        v >= 5


def test_subclass_keeps_the_behaviour():
    class Newer(Version):
        pass
    assert Newer("3") > Version("2") and Version("2") < Newer("3")
    assert str(Newer("1.0")) == "1.0"
