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


# The longest temporary folder a run takes: under the system's 4096-byte
# limit of a path, the rest is left to what a session puts inside it (its
# own folder, the browser's profile and the files deep within).
TEMP_FOLDER_LIMIT = 3072


def check_temp_folder():
    """A temporary folder the drivers and browsers of the run cannot work in
    is refused before anything is made in it: a path holding a line break,
    one whose bytes are not UTF-8 (the browser does not start there) and
    one too long for the paths of the browser's files inside it."""
    import os
    import tempfile
    folder = tempfile.gettempdir()
    if "\n" in folder or "\r" in folder:
        raise RunSetupError("Путь каталога временных файлов (TMPDIR) содержит перевод строки: "
                            "%r" % folder)
    path = os.fsencode(folder)
    try:
        path.decode("utf-8")
    except UnicodeDecodeError:
        raise RunSetupError("Путь каталога временных файлов (TMPDIR) не в кодировке UTF-8, "
                            "браузер в нём не запускается: %r" % folder) from None
    if len(path) > TEMP_FOLDER_LIMIT:
        raise RunSetupError("Путь каталога временных файлов (TMPDIR) длиннее %d байт (%d байт): "
                            "файлам браузера в нём не хватит длины пути"
                            % (TEMP_FOLDER_LIMIT, len(path)))
