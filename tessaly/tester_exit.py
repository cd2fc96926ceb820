"""What a tester's code leaves to the end of the process: the threads it
started that are no daemons, and its atexit hooks. Python waits for the one
and runs the other as it exits; a run ends without finalising the
interpreter (see main.leave), so it does both itself first, and a stop
signal meanwhile ends the process at once."""
import atexit
import sys
import threading

# How long the threads are waited for: as long as a step of a stopped run's
# end, and its grace once the run has had a second stop signal.
THREADS_WAIT = 30
THREADS_GRACE = 3
# How often the wait looks at the stop signals noted meanwhile.
LOOK = 0.05


def tester_threads():
    """The threads still running that the process waits for as it ends: the
    run's own are daemons, so these are what a tester's code started."""
    main = threading.main_thread()
    return [t for t in threading.enumerate() if t is not main and not t.daemon and t.is_alive()]


def _end_main_thread():
    # At Python's exit the main thread is over before anything is waited
    # for: a thread that works while the main thread is alive then ends.
    main = threading.main_thread()
    lock = getattr(main, "_tstate_lock", None)
    if lock is not None and lock.locked():
        lock.release()
    stop = getattr(main, "_stop", None)
    if stop is not None:
        stop()


def _join_threads():
    _end_main_thread()
    # The threading module's own exit calls first, as at Python's exit: they
    # end the idle workers of thread pools.
    for call in reversed(getattr(threading, "_threading_atexits", [])):
        call()
    for thread in tester_threads():
        thread.join()


def _in_background(work, interrupts, seconds=None):
    """Runs `work` on a daemon thread while the main thread waits for it, at
    most `seconds` (None: as long as it takes) and only until a stop signal
    comes. Whether it ended; None when a stop signal ended the wait."""
    failure = []

    def run():
        try:
            work()
        except BaseException as e:  # noqa: BLE001 - shown as Python shows it at exit
            failure.append(e)
    helper = threading.Thread(target=run, name="exit", daemon=True)
    seen = interrupts.count
    helper.start()
    waited = 0.0
    try:
        while helper.is_alive() and interrupts.count == seen:
            if seconds is not None and waited >= seconds:
                return False
            helper.join(LOOK)
            waited += LOOK
    except KeyboardInterrupt:
        return None
    if interrupts.count != seen:
        return None
    for e in failure:
        sys.excepthook(type(e), e, e.__traceback__)
    return True


def finish_tester_code(interrupts, status):
    """Waits, bounded and with a line naming them, for the threads a
    tester's code started, then runs the atexit hooks; gives the exit
    status: the one given, or that of a stop signal that came meanwhile."""
    threads = tester_threads()
    if threads:
        bound = THREADS_GRACE if interrupts.count >= 2 else THREADS_WAIT
        names = ", ".join(t.name for t in threads)
        print("tessaly: прогон ждёт завершения потоков тестов (не дольше %d с): %s"
              % (bound, names), file=sys.stderr, flush=True)
        ended = _in_background(_join_threads, interrupts, bound)
        if ended is None:
            return interrupts.status
        if not ended:
            left = ", ".join(t.name for t in tester_threads())
            print("tessaly: прогон завершён, не дождавшись: потоки тестов %s" % left,
                  file=sys.stderr, flush=True)
    if _in_background(atexit._run_exitfuncs, interrupts) is None:
        return interrupts.status
    return status
