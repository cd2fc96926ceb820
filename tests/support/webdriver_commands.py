"""Counts the WebDriver commands a session sends: a logging layer around the
session's own command executor."""
import contextlib


@contextlib.contextmanager
def commands(browser):
    """The names of the WebDriver commands the session sends meanwhile."""
    executor = browser.get_driver().command_executor
    sent = []
    execute = executor.execute

    def logged(command, params):
        sent.append(command)
        return execute(command, params)
    executor.execute = logged
    try:
        yield sent
    finally:
        del executor.execute
