"""The errors of a run's preparation that a user mends in the setup: told on one line."""
import errors


class RunSetupError(Exception):
    """A configuration or extension error: one line, exit status 2."""


# The errors of the preparation of a run that a user mends in the setup.
def setup_errors():
    return tuple(getattr(errors, name) for name in (
        "ParameterError", "TestConfigError", "BrowserError", "BrowserVersionError",
        "InstallError", "ServerError", "TriggerNothing"))


def one_line(error, with_type=False):
    """An error's text on one line; `with_type` puts its class before it
    (for errors of user code, where the class tells what went wrong)."""
    text = error.args[0] if len(error.args) == 1 else str(error)
    text = " ".join(str(text).split())
    if with_type or not text:
        return "%s: %s" % (type(error).__name__, text) if text else type(error).__name__
    return text


def find_temp_folder():
    """Finds the temporary folder while the stop signals are still held
    back: the search writes and removes a file in it, which a signal in
    between would leave. The folder is kept for the run; one that cannot be
    found is told where the run first needs it."""
    import tempfile
    try:
        tempfile.gettempdir()
    except Exception:  # noqa: BLE001 - check_temp_folder meets it again
        pass


def check_temp_folder():
    """A temporary folder whose path holds a line break is refused before
    anything is made in it: the drivers and browsers that the run starts
    there are not made for such a path."""
    import tempfile
    folder = tempfile.gettempdir()
    if "\n" in folder or "\r" in folder:
        raise RunSetupError("Путь каталога временных файлов (TMPDIR) содержит перевод строки: "
                            "%r" % folder)
