"""Run-list order and expansion: TEST.list_test() over 1,000 and 10,000
built tests (each with two text steps and two commands), and unboxing() of
one test into a copy per browser (two browsers), by the project and by the
pure-Python implementation."""
import sys
import tempfile

import _bench
import grammel
import navicor
import parameter
import pymodel
from build_tests import module_code, unboxed_tests


def main():
    folder = tempfile.mkdtemp(prefix="bench.")
    type("BenchFox", (navicor.WebBrowser,), {})
    config = parameter.CONFIG
    config.TEST_CONFIG_PATH = pymodel.CONFIG.TEST_CONFIG_PATH = folder
    config.TEST_ID, config.TAGS, config.THREADS = "", "", 4
    rows, figures = [], {}
    for count in (1000, 10000):
        grammel._pre_loader()
        pymodel.reset()
        exec(module_code(folder, "from grammel import TEST, PRINT", count), {})
        exec(module_code(folder, "from pymodel import TEST, PRINT", count), {})
        assert len(grammel.TEST.list_test()) == len(pymodel.TEST.list_test()) == count
        rounds = 7 if count == 1000 else 3
        ours, theirs = _bench.best_pair(grammel.TEST.list_test, pymodel.TEST.list_test,
                                        rounds=rounds)
        rows.append(("list_test(), %d tests" % count, ours, theirs))
        figures[count] = ours, theirs

    grammel._pre_loader()
    pymodel.reset()
    ours, theirs = unboxed_tests()
    assert len(ours.unboxing()) == len(theirs.unboxing()) == 2
    rows.append(("unboxing(), two browsers",
                 *_bench.best_pair(ours.unboxing, theirs.unboxing, rounds=15, number=100)))
    _bench.show("Run list: order and expansion", rows)
    _bench.growth("list_test growth 1,000 -> 10,000 (tessaly)", figures[1000][0], figures[10000][0])
    _bench.growth("list_test growth 1,000 -> 10,000 (Python)", figures[1000][1], figures[10000][1])


if __name__ == "__main__":
    sys.exit(main())
