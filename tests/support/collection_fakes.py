"""A stand-in for the browser object of the collection commands, and helpers
that evaluate collection checks against it.

`FakeBrowser` answers `elements_properti` as `browsers.Browser` does: one
value per matched element, the empty list for a false selector. Each
selector has a queue of readings; every call takes the next reading and the
last one repeats, so a page that changes between polls is a queue of two or
more readings."""
import operator

import pytest

import dsl


class FakeBrowser:
    def __init__(self, pages=None, **named):
        self.pages = {sel: [list(r) for r in readings] for sel, readings in (pages or {}).items()}
        for sel, values in named.items():
            self.pages[sel] = [list(values)]
        self.calls = []

    def elements_properti(self, selector, properti, displayed=True, wait_timeout=None):
        self.calls.append((selector, properti, displayed, wait_timeout))
        if not selector:
            return []
        readings = self.pages[selector]
        return list(readings.pop(0) if len(readings) > 1 else readings[0])

    def reads(self, selector):
        return sum(1 for call in self.calls if call[0] == selector)


COMMANDS = {"all": dsl.ALL, "any": dsl.ANY}


def command(meaning, values, timeout=0.0):
    """An ALL or ANY command reading `values`, with the browser that has them."""
    browser = FakeBrowser(li=values)
    return COMMANDS[meaning]("li", timeout=timeout), browser


def run_check(meaning, values, op, right):
    """Builds `command <op> right` and evaluates it; the node and the result."""
    cmd, browser = command(meaning, values)
    node = op(cmd, right)
    return node, node(browser)


OPS = {
    "==": operator.eq, "!=": operator.ne, ">": operator.gt, "<": operator.lt,
    ">=": operator.ge, "<=": operator.le, ">>": operator.rshift, "<<": operator.lshift,
    "@": operator.matmul, "&": operator.and_, "|": operator.or_,
}


def meaning_cases(cases):
    """Each (left, op, right, all result, any result) case twice, once per
    meaning: pytest params (meaning, left, op, right, expected)."""
    params = []
    for case in cases:
        left, op, right, all_result, any_result = case
        for meaning, expected in (("all", all_result), ("any", any_result)):
            params.append(pytest.param(meaning, left, op, right, expected,
                                       id="%s-%s%s%s" % (meaning, shown(left), op, shown(right))))
    return params


def shown(value):
    """repr() with a set's members in sorted order: a test id must not follow
    the hash seed, or pytest-xdist's workers collect different tests."""
    if isinstance(value, (set, frozenset)) and value:
        members = "{%s}" % ", ".join(sorted(map(repr, value)))
        return members if type(value) is set else "%s(%s)" % (type(value).__name__, members)
    return repr(value)


@pytest.fixture
def quick_waits():
    """Short waits for checks that do not hold (they wait out their time-out)."""
    import parameter
    stored = dict(parameter._CONFIG_DATA)
    parameter.CONFIG.WAIT_TIMEOUT = 0.15
    parameter.CONFIG.WAIT_FREQUENCY = 0.01
    yield
    parameter._CONFIG_DATA.clear()
    parameter._CONFIG_DATA.update(stored)
