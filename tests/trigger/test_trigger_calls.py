"""Deferred hook calls: bound when made, run later, a failure given back."""
import traceback

import pytest

import errors
from trigger import BaseTrigger, CallTriggerObject, MetaTrigger

HOOKS = [("setup_test", "test_id", "test_args"), ("teardown_test", "test_id", "test_args"),
         ("setup_step", "step_id", "step_args"), ("teardown_step", "step_id", "step_args"),
         ("setup_script", "script_id", "script_args"),
         ("teardown_script", "script_id", "script_args")]


class CallsRecorder(BaseTrigger):
    def setup_test(self, browser, test_id, test_scope, test_args):
        self.seen = (browser, test_id, test_scope, test_args)
        return False

    def setup_step(self, browser, step_id, test_scope, step_args):
        raise ValueError("step broke")

    def setup_script(self, *arg, **args):
        return (arg, args)


@pytest.mark.parametrize("hook,ident,args", HOOKS)
def test_base_hooks_give_trigger_nothing(hook, ident, args):
    call = BaseTrigger().getCallObject(hook, "browser", "id", "scope", {})
    result = call()
    assert type(result) is errors.TriggerNothing and result.args == ()
    assert str(call) == repr(call) == "basetrigger -> " + hook
    assert call.method == hook and call.trigger == "basetrigger"
    # The hook's parameter names are part of the interface.
    code = getattr(BaseTrigger, hook)
    with pytest.raises(errors.TriggerNothing):
        code(BaseTrigger(), browser=1, **{ident: 2, "test_scope": 3, args: 4})


def test_implemented_hook_runs_with_its_arguments():
    rec = CallsRecorder()
    scope, args = object(), {"a": 1}
    call = rec.getCallObject("setup_test", "browser", "uuid-1", scope, args)
    assert call() is False
    assert rec.seen == ("browser", "uuid-1", scope, args)
    assert str(call) == "callsrecorder -> setup_test"
    assert call.trigger == "callsrecorder"


def test_failing_hook_gives_its_exception_with_traceback():
    call = CallsRecorder().getCallObject("setup_step", 1, 2, 3, 4)
    result = call()
    assert isinstance(result, ValueError) and result.args == ("step broke",)
    text = "".join(traceback.format_exception(result))
    assert "setup_step" in text and "step broke" in text


def test_interrupt_passes_through():
    class CallsStopper(BaseTrigger):
        def close(self):
            raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        CallsStopper().getCallObject("close")()


def test_hook_is_bound_at_construction_and_keywords_pass():
    rec = CallsRecorder()
    call = rec.getCallObject("setup_script", 1, key="v")
    rec.setup_script = lambda *a, **k: "replaced"
    assert call() == ((1,), {"key": "v"})
    assert call._arg == (1,) and call._args == {"key": "v"}


def test_unknown_hook_fails_at_construction():
    with pytest.raises(AttributeError):
        BaseTrigger().getCallObject("no_such_hook")
    with pytest.raises(AttributeError):
        CallTriggerObject(BaseTrigger(), "nope")


def test_close_does_nothing():
    assert BaseTrigger().close() is None
