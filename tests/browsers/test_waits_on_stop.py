"""Every polling wait of a session ends when its worker is told to stop: the
searches that wait for a match and the state wait over a list of matches,
run in a thread that carries a stop event as the run's workers do."""
import threading

import pytest

HIDDEN = ("document.body.innerHTML = "
          "'<p class=\"hidden\" style=\"display:none\">a</p>"
          "<p class=\"hidden\" style=\"display:none\">b</p>';")

# What waits: (call, seconds it would wait without the stop).
WAITS = {
    "state wait over a list": lambda b: b.get_elements("p.hidden", True, False, wait_timeout=20),
    "search for one match": lambda b: b.get_element("#absent", False, False, wait_timeout=20),
    "search for a list": lambda b: b.get_elements("#absent", False, False, wait_timeout=20),
}


class Worker(threading.Thread):
    """Runs one call as a worker of the run would, with its stop event."""

    def __init__(self, call, session):
        super().__init__(daemon=True)
        self._stop_event = threading.Event()
        self.call, self.session = call, session
        self.began = threading.Event()

    def run(self):
        self.began.set()
        try:
            self.call(self.session)
        except Exception:  # noqa: BLE001 - how the wait ends is not the point
            pass


@pytest.mark.parametrize("wait", list(WAITS), ids=list(WAITS))
def test_a_stop_ends_the_wait(page, wait):
    page.run_js(HIDDEN)
    worker = Worker(WAITS[wait], page)
    worker.start()
    worker.began.wait(5)
    # Inside its wait: the page never answers what it waits for.
    worker.join(1.5)
    assert worker.is_alive()
    worker._stop_event.set()
    worker.join(10)
    assert not worker.is_alive(), "the wait went on after the stop"
