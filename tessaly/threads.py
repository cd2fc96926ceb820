"""The threads of the entry script's process: which one is the main thread."""


def threading_main():
    """Whether this code runs in the main thread, the one signals reach."""
    import threading
    return threading.current_thread() is threading.main_thread()
