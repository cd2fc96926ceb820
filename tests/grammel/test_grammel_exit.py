"""A process that ends while worker threads are inside a waiting check exits
with its own status, every time."""
import pytest

SCRIPT = r"""
import signal, sys, threading, time
import grammel, parameter
from grammel import NP, SCOPE
parameter.CONFIG.WAIT_TIMEOUT = 60.0
parameter.CONFIG.WAIT_FREQUENCY = 0.001
INSIDE = set()
EVERY_ONE_INSIDE = threading.Event()


class Value:
    # The value the checks compare: each comparison tells that its worker
    # is inside its check.
    def __gt__(self, other):
        INSIDE.add(threading.get_ident())
        if len(INSIDE) == 8:
            EVERY_ONE_INSIDE.set()
        return False


SCOPE("exit-race").v = Value()
# A run started in the background may inherit an ignored interrupt.
signal.signal(signal.SIGINT, signal.default_int_handler)

def worker():
    while True:
        (NP("exit-race", "v") > 5)(None)

for _ in range(8):
    threading.Thread(target=worker, daemon=True).start()
try:
    if not EVERY_ONE_INSIDE.wait(30):
        sys.exit(3)
    signal.raise_signal(signal.SIGINT)
    time.sleep(5)
except KeyboardInterrupt:
    sys.exit(7)
"""


# Ten processes, each a case of its own that the workers share.
@pytest.mark.parametrize("n", range(1, 11), ids=lambda n: "run %d" % n)
def test_an_interrupted_run_exits_with_its_own_status_each_time(run_python, n):
    assert run_python(SCRIPT, timeout=60).returncode == 7
