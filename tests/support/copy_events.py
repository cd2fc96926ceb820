"""A reporter extension for runs through the launcher: it writes the events
it gets for the tests, one line each, to the file EVENT_LOG names, and
"close" when it is closed (after CLOSE_PAUSE seconds, where that is set,
so that a run's end lasts at least so long). Each line names the attempt it belongs to (the
copy, its repetition and its attempt number), so that the events of every
attempt can be told apart and checked."""
import collections

# "<event>|<copy>/<repetition>/<attempt>|<test title>|<test status>"
EVENTS_REPORTER = '''
import os
import time
from report import BaseReport


def _write(line):
    with open(os.environ["EVENT_LOG"], "a", encoding="utf-8") as log:
        log.write(line + "\\n")


def _recorder(event):
    def note(self, report):
        attempt = "%s/%s/%s" % (report.test_id, report.repeated, report.attempt)
        _write("|".join((event, attempt, report.test_title, str(report.test_status))))
    return note


class Ends(BaseReport):
    def close(self):
        time.sleep(float(os.environ.get("CLOSE_PAUSE", "0")))
        _write("close")


for _event in ("start", "sub_test", "message", "error", "stop_step", "stop_test"):
    setattr(Ends, _event, _recorder(_event))
'''

Event = collections.namedtuple("Event", "event attempt title status")


def read_events(log):
    """The events the reporter wrote, and whether it was closed last."""
    lines = log.read_text("utf-8").splitlines() if log.exists() else []
    closed = bool(lines) and lines[-1] == "close"
    return [Event(*line.split("|", 3)) for line in lines if line != "close"], closed


def ends_by_attempt(events):
    """Checks that each attempt the reporter heard of got one "start" (or
    "sub_test") first and one "stop_test" last; gives the status each
    stop_test carried, by attempt."""
    by_attempt = collections.defaultdict(list)
    for e in events:
        by_attempt[e.attempt].append(e.event)
    ends = {}
    for attempt, names in by_attempt.items():
        opened = [n for n in names if n in ("start", "sub_test")]
        assert len(opened) == 1 and names[0] == opened[0], (attempt, names, events)
        assert names.count("stop_test") == 1 and names[-1] == "stop_test", (attempt, names, events)
        ends[attempt] = next(e.status for e in events
                             if e.attempt == attempt and e.event == "stop_test")
    return ends
