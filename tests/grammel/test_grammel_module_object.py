"""grammel reads its own names through the module object its initialisation
was given, not through sys.modules; a failing truth test passes its error."""
import pytest


def test_works_with_sys_modules_entry_replaced(run_python):
    code = r"""
import sys
from unittest import mock
import grammel
with mock.patch.dict(sys.modules, {"grammel": object()}):
    scope = grammel.SCOPE("patched")
    scope.x = 5
    print(grammel.scop_selector("scope::patched/x"), grammel.tokenizer(" A'b "))
    print(grammel.weigh_selector("#id", 2, 4))
print(type(sys.modules["grammel"]).__name__)
"""
    out = run_python(code)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ["5 ab", "6", "module"]


class Refuses:
    def __bool__(self):
        raise ZeroDivisionError("truth")

    def __truediv__(self, other):
        return 1


@pytest.mark.parametrize("call", [
    lambda g: g.weigh_selector("#id", 1, Refuses()),
    lambda g: g.map_selector(Refuses(), str),
    lambda g: g.tokenizer("x", Refuses()),
])
def test_a_failing_truth_test_passes_its_error(call):
    import grammel
    with pytest.raises(ZeroDivisionError):
        call(grammel)
