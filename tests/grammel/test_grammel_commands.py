"""The command protocol every statement and command answers, and the source
position a command records when it is built."""
import copy
import json
import textwrap

import pytest

import grammel
from grammel import BaseDsl, WebDSL
from support.grammel_fakes import waits


class MAXIMIZE(WebDSL):
    pass


def test_defaults():
    command = MAXIMIZE()
    with waits(3.5):
        assert command.timeout() == 3.5
    with waits(1.5):
        assert command.timeout() == 1.5
    assert command.get_data() is None
    for answer in ("message", "warning_data", "debug_data", "screenshots"):
        first = getattr(command, answer)()
        first.append(1)
        assert getattr(command, answer)() == []
    assert len(command) == 1 and repr(command) == "MAXIMIZE" == str(command)
    assert bool(command) is True
    with pytest.raises(NotImplementedError) as caught:
        command(None)
    assert caught.value.args == ()


def test_set_file_info_and_copies():
    command = MAXIMIZE()
    assert command.set_file_info("/t/x.py", 9) is None
    assert (command.filename, command.lineno) == ("/t/x.py", 9)
    dup = copy.deepcopy(command)
    assert (dup.filename, dup.lineno) == ("/t/x.py", 9)
    with pytest.raises(AttributeError):
        command.lineno = 3


def test_truth_even_with_weight_zero():
    assert len(grammel.ARG("x")) == 0 and bool(grammel.ARG("x")) is True
    assert BaseDsl.__bool__ is BaseDsl.__nonzero__
    assert WebDSL.__bases__ == (BaseDsl,) and BaseDsl.__bases__ == (grammel.Lazy,)
    # a class without its own constructor takes the one of Lazy
    assert MAXIMIZE(5)._data == 5


SCRIPT_A = """\
import grammel
import helper

top = grammel.ASSERT(1)
inner = helper.make()
"""
HELPER = """\
import grammel


def make():
    return grammel.PAUSE(0)
"""
OUTSIDE = """\
import grammel


def make():
    return grammel.PRINT()
"""


def test_source_position(tmp_path, run_python):
    tests = tmp_path / "tests"
    tests.mkdir()
    (tests / "script_a.py").write_text(SCRIPT_A)
    (tests / "helper.py").write_text(HELPER)
    # a sibling folder whose name starts with the test folder's name counts
    sibling = tmp_path / "tests-old"
    sibling.mkdir()
    (sibling / "old_helper.py").write_text(HELPER)
    elsewhere = tmp_path / "lib"
    elsewhere.mkdir()
    (elsewhere / "outside.py").write_text(OUTSIDE)
    code = textwrap.dedent(f"""
        import json, sys
        import grammel
        before = grammel.WebDSL()
        grammel.CONFIG.TEST_CONFIG_PATH = {str(tests)!r}
        sys.path[:0] = [{str(tests)!r}, {str(sibling)!r}, {str(elsewhere)!r}]
        import script_a, old_helper, outside
        cmds = [before, script_a.top, script_a.inner, old_helper.make(), outside.make(),
                grammel.WebDSL()]
        print(json.dumps([[c.filename, c.lineno] for c in cmds]))
    """)
    done = run_python(code)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    assert got == [
        ["", ""],
        [str(tests / "script_a.py"), 4],
        [str(tests / "helper.py"), 5],
        [str(sibling / "old_helper.py"), 5],
        ["", ""],
        ["", ""],
    ]
