"""Interrupts, termination requests and hang-ups: how each stops a run, and the status it gives."""
import signal
import sys

from tessaly_entry.summary import EXIT_INTERRUPT
from tessaly_entry.threads import threading_main


class Interrupts:
    """The handler of the stop signals: notes each and raises the first two.

    It notes an interrupt (SIGINT), a termination request (SIGTERM) or a
    hang-up (SIGHUP). The first raises KeyboardInterrupt, which the run entry
    catches to stop the workers. A second one raises it again, which ends the
    wait for workers that do not stop (a step inside its own code); one that
    comes before the run entry has taken the first is noted, and the run
    entry takes it as that second one.

    Any later one is only noted, and so is one that comes while the run entry
    stops the workers or ends the run (sessions, reporters, the summary): the
    run entry's list takes it. There the first bounds each step of the run's
    end, and a second leaves a step that hangs behind after a short grace.

    The run entry returns, so the exit status needs the note: that of the
    first termination request or hang-up, else of the interrupt."""

    # How many raise at most; the run entry handles that many.
    RAISED = 2

    def __init__(self):
        self.count = 0
        self.ended_by = None

    @property
    def seen(self):
        return self.count > 0

    def __call__(self, signum, frame):
        self.count += 1
        if signum in (signal.SIGTERM, signal.SIGHUP) and self.ended_by is None:
            self.ended_by = signum
        deferred = deferred_interrupts()
        if deferred is not None:
            deferred.append(signum)
        elif self.count <= self.RAISED:
            # One that comes while this one is still on its way to the run
            # entry is noted, not raised inside the unwinding.
            hold_interrupts()
            raise KeyboardInterrupt

    @property
    def status(self):
        ended_by = self.ended_by
        if ended_by is not None:
            # Two that waited together reach this handler in the order of
            # their numbers; the run's hook saw the order they came in.
            first = getattr(sys.modules.get("engine"), "_first_ending_signal", None)
            ended_by = (first() if first is not None else 0) or ended_by
            return 128 + ended_by
        return EXIT_INTERRUPT


def deferred_interrupts():
    """The list in which the run entry takes note of interrupts while it
    stops the workers or ends the run; None when an interrupt raises."""
    engine = sys.modules.get("engine")
    deferred = getattr(engine, "_DEFERRED_INTERRUPTS", None)
    return deferred if isinstance(deferred, list) else None


def hold_interrupts():
    """From now on the run entry's list takes note of interrupts, until the
    run entry lets them raise again (it keeps what is noted there)."""
    engine = sys.modules.get("engine")
    if engine is not None and getattr(engine, "_DEFERRED_INTERRUPTS", False) is None:
        engine._DEFERRED_INTERRUPTS = []


STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def quiet_given_up():
    """A thread that a stopped run has left behind ends by the exception
    that stopped it in its own code: the run has told of it already."""
    import threading
    shown = threading.excepthook

    def hook(args):
        given_up = getattr(sys.modules.get("engine"), "_GivenUp", None)
        if given_up is not None and isinstance(args.exc_value, given_up):
            return
        shown(args)
    threading.excepthook = hook


def take_stop_signals(interrupts):
    """Puts `interrupts` in charge of the stop signals, in the main thread."""
    if not threading_main():
        return
    for signum in STOP_SIGNALS:
        # A run started to ignore hang-ups (nohup) goes on after one.
        if signum == signal.SIGHUP and signal.getsignal(signum) == signal.SIG_IGN:
            continue
        signal.signal(signum, interrupts)
    # The launcher holds them back while the interpreter starts: one that
    # came meanwhile arrives now, as an interrupt of this run, which ends
    # with the status that signal gives.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)
