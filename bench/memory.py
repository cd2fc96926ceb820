"""Memory: what one built test holds (1,000 tests built from a generated
module, the module's code excluded) and what one runnable copy holds (a
test of two browsers expanded 200 times), by the project and by the
pure-Python implementation, measured with tracemalloc."""
import gc
import sys
import tempfile
import tracemalloc

import _bench
import grammel
import navicor
import parameter
import pymodel
from build_tests import module_code, unboxed_tests

COUNT = 1000


def held(action):
    """Bytes still allocated after action() ran, while its result lives."""
    gc.collect()
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    kept = action()
    gc.collect()
    after = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    del kept
    return after - before


def kib(n):
    return "%.1f KiB" % (n / 1024)


def main():
    folder = tempfile.mkdtemp(prefix="bench.")
    type("BenchFox", (navicor.WebBrowser,), {})
    config = parameter.CONFIG
    config.TEST_CONFIG_PATH = pymodel.CONFIG.TEST_CONFIG_PATH = folder
    ours_code = module_code(folder, "from grammel import TEST, PRINT", COUNT)
    theirs_code = module_code(folder, "from pymodel import TEST, PRINT", COUNT)
    # A first build warms every cache (interned texts, method caches).
    exec(ours_code, {})
    exec(theirs_code, {})
    grammel._pre_loader()
    pymodel.reset()
    rows = [("built test", held(lambda: exec(ours_code, {})) / COUNT,
             held(lambda: exec(theirs_code, {})) / COUNT)]

    ours, theirs = unboxed_tests()
    ours.unboxing(), theirs.unboxing()
    copies = 2 * 200
    rows.append(("runnable copy", held(lambda: [ours.unboxing() for _ in range(200)]) / copies,
                 held(lambda: [theirs.unboxing() for _ in range(200)]) / copies))
    print("Memory held")
    print("  %-34s %12s %12s %8s" % ("", "tessaly", "Python", "ratio"))
    for label, a, b in rows:
        print("  %-34s %12s %12s %7.2fx" % (label, kib(a), kib(b), a / b))


if __name__ == "__main__":
    sys.exit(main())
