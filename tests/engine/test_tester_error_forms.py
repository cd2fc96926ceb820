"""A tester's own error raised with several arguments, through the installed
launcher: in a step function and in a trigger it is shown as the interpreter
shows it (its class, then the tuple of its arguments), where the system's own
errors are told as one joined text."""
from support.run_output import suite, summary

TRIGGER = """
from trigger import BaseTrigger


class Several(BaseTrigger):
    def setup_test(self, browser, test_id, test_scope, test_args):
        raise ValueError('first', 'second', 3)
"""

TESTS = """
def raising(driver):
    raise ValueError('first', 'second', 3)


TEST['Шаг'](OPEN, raising)
TEST['Триггер'](OPEN, trigger='several')
"""


def test_a_testers_error_of_several_arguments_is_shown_as_python_shows_it(install, tmp_path,
                                                                           site):
    install.add_extension("several_trigger.py", TRIGGER)
    folder = suite(tmp_path, site, test_several=TESTS)
    # Under debug output an error's block shows its traceback, whose last
    # line tells the error.
    proc = install.run(folder, "-d")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    assert summary(proc.plain)[:2] == (2, {"ERROR": 2})
    shown = "ValueError: ('first', 'second', 3)"
    lines = [line.strip() for line in proc.plain.splitlines()]
    # The step's message, and the last traceback line of the step and the trigger.
    assert lines.count(shown) >= 3, proc.plain
    assert "first: second, 3" not in proc.plain, proc.plain
