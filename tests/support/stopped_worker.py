"""A thread that runs one call as a worker of the run does, with the stop
event the run's workers carry: the waits of the modules end on it."""
import threading
import time


class StoppableWorker(threading.Thread):
    def __init__(self, call):
        super().__init__(daemon=True)
        self._stop_event = threading.Event()
        self.call = call
        self.result = self.raised = None

    def run(self):
        try:
            self.result = self.call()
        except Exception as e:  # noqa: BLE001 - kept for the test to look at
            self.raised = e

    def stop_when(self, condition, timeout=30):
        """Tells the worker to stop once `condition()` holds (inside its
        wait), at most `timeout` seconds on."""
        deadline = time.monotonic() + timeout
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.01)
        self._stop_event.set()
