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


SECOND = r"""
import gc, importlib.util, json, sys, weakref
import grammel

spec = importlib.util.find_spec("grammel")
fresh = importlib.util.module_from_spec(spec)
spec.loader.exec_module(fresh)
out = {}
for g in (grammel, fresh):
    g.TEST["Один"](g.PRINT("a"), test_id="same-id")
    g.SCRIPT["общий"](g.PRINT("b"))
del g
out["tests"] = [len(grammel._TEST_SCOPE), len(fresh._TEST_SCOPE)]
out["own class"] = [type(type(fresh._TEST_SCOPE[0])) is m.Tessaly for m in (grammel, fresh)]
out["scripts"] = [list(grammel.SCRIPT.get_names()), list(fresh.SCRIPT.get_names())]
fresh.SCOPE("только").x = 5
out["scope"] = [fresh.scop_selector("scope::только/x"), sorted(grammel._DATA_SCOPE)]
out["check"] = [(fresh.Lazy(2) == 2)(None), (fresh.Lazy(2) + 3)(None)]
fresh._pre_loader()
out["emptied"] = [len(grammel._TEST_SCOPE), len(fresh._TEST_SCOPE)]
tokenizer = fresh.tokenizer
del fresh
gc.collect()
try:
    tokenizer("x")
    out["after drop"] = None
except ReferenceError as e:
    out["after drop"] = type(e).__name__
print(json.dumps(out, ensure_ascii=False))
"""


def test_a_second_module_object_keeps_its_own_registries(run_python):
    """Each module object registers into its own namespace; a function of one
    that is gone says so."""
    import json
    out = run_python(SECOND)
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) == {
        "tests": [1, 1], "own class": [False, True], "scripts": [["общий"], ["общий"]],
        "scope": [5, []], "check": [True, 5], "emptied": [1, 0],
        "after drop": "ReferenceError"}
