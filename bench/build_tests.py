"""Building tests: generated test modules of 1,000 and 10,000 tests, each a
named test with two text steps, two commands, an identifier and tags,
executed by the project and by the pure-Python implementation."""
import sys
import tempfile
import time
from pathlib import Path

import _bench
import grammel
import parameter
import pymodel

TEMPLATE = """TEST['Test %(n)d'](
    'Open the page',
    PRINT('opened'),
    'Check the title',
    PRINT('checked'),
    test_id='T-%(n)d', tags='smoke,regress')
"""


def unboxed_tests():
    """The same test of two text steps and two commands, run in two browsers,
    built by the project and by the pure-Python implementation: what
    unboxing() expands into one copy per browser."""
    parameter.CONFIG.BROWSERS = "benchfox,chrome"
    pymodel.CONFIG.BROWSERS = frozenset({"benchfox", "chrome"})
    body = ("Open the page", "PRINT", "Check the title", "PRINT")

    def made(model):
        items = [model.PRINT(x) if x == "PRINT" else x for x in body]
        return model.TEST["Unboxed"](*items, test_id="U-1", tags="smoke")
    return made(grammel), made(pymodel)


def module_code(folder, header, count):
    path = Path(folder) / ("%s_%d.py" % (header.split()[1], count))
    path.write_text(header + "\n" + "".join(TEMPLATE % {"n": n} for n in range(count)))
    return compile(path.read_text(), str(path), "exec")


def timed(code, reset, rounds):
    times = []
    for _ in range(rounds):
        reset()
        start = time.perf_counter()
        exec(code, {})
        times.append(time.perf_counter() - start)
        if times[-1] > 5:
            break
    reset()
    return min(times)


def main():
    folder = tempfile.mkdtemp(prefix="bench.")
    parameter.CONFIG.TEST_CONFIG_PATH = folder
    pymodel.CONFIG.TEST_CONFIG_PATH = folder
    rows, figures = [], {}
    for count in (1000, 10000):
        ours = timed(module_code(folder, "from grammel import TEST, PRINT", count),
                     grammel._pre_loader, 3)
        theirs = timed(module_code(folder, "from pymodel import TEST, PRINT", count),
                       pymodel.reset, 3)
        rows.append(("%d tests" % count, ours, theirs))
        figures[count] = (ours, theirs)
    _bench.show("Building tests from a generated test module", rows)
    _bench.growth("growth 1,000 -> 10,000 (tessaly)", figures[1000][0], figures[10000][0])
    _bench.growth("growth 1,000 -> 10,000 (Python)", figures[1000][1], figures[10000][1])


if __name__ == "__main__":
    sys.exit(main())
