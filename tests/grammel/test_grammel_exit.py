"""A process that ends while worker threads are inside a waiting check exits
with its own status, every time."""

SCRIPT = r"""
import signal, sys, threading, time
import grammel, parameter
from grammel import NP, SCOPE
parameter.CONFIG.WAIT_TIMEOUT = 60.0
parameter.CONFIG.WAIT_FREQUENCY = 0.001
SCOPE("exit-race").v = 1
# A run started in the background may inherit an ignored interrupt.
signal.signal(signal.SIGINT, signal.default_int_handler)

def worker():
    while True:
        (NP("exit-race", "v") > 5)(None)

for _ in range(8):
    threading.Thread(target=worker, daemon=True).start()
try:
    time.sleep(0.2)
    signal.raise_signal(signal.SIGINT)
    time.sleep(5)
except KeyboardInterrupt:
    sys.exit(7)
"""


def test_an_interrupted_run_exits_with_its_own_status_ten_times_in_a_row(run_python):
    statuses = [run_python(SCRIPT, timeout=60).returncode for _ in range(10)]
    assert statuses == [7] * 10
