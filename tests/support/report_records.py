"""Records for driving reporters without a run: `Record` has the read-only
properties that reporters read from the run engine's action record, computed
from plain fields the way that record computes them."""
from parameter import COMMAND_STATUS, CONFIG


def test_title(test_name, browser_name, browser_version, attempt, repeated, test_retries,
               is_parent=False):
    """The display title of one test run."""
    if is_parent:
        return "Субтест"
    name = test_name.capitalize()
    browser = browser_name.capitalize() + (" - " + browser_version if browser_version else "")
    if attempt > 0:
        return "%s (%s - %i/%i) " % (name, browser, attempt, test_retries)
    if repeated > 0:
        return "%s (%s - %i) " % (name, browser, repeated)
    return name + " (" + browser + ")"


# Flags in the order the record's status tests them.
_STATUS_FLAGS = (("skip_test", "SKIP_TEST"), ("stop_test", "STOPPED"), ("skip", "SKIPPED"),
                 ("error", "ERROR"), ("timeout", "TIMEOUT"), ("fatal", "FATAL"),
                 ("fail", "FAILED"))


class Record:
    def __init__(self, test_id="t-1", *, title="login", browser="chrome", version="120.0.6099.71",
                 attempt=0, repeated=0, retries=0, is_parent=False, parameters=None,
                 description="", filename="", lineno=0, step="", name="", messages=(),
                 warnings=(), debug=(), time=0.0, timeout=0.0, url="", scope=None, script="",
                 flags=()):
        self._test_id = test_id
        self._test_title = title
        self._browser_name = browser
        self._browser_version = version
        self._attempt = attempt
        self._repeated = repeated
        self._test_retries = retries
        self._is_parent = is_parent
        self._test_parameters = dict(parameters or {})
        self._description = description
        self._filename = filename
        self._lineno = lineno
        self._step_title = step
        self._name = name
        self._message = list(messages)
        self._warning_data = list(warnings)
        self._debug_data = list(debug)
        self._time = time
        self._timeout = timeout
        self._current_url = url
        self._test_scope = dict(scope or {})
        self._script_id = script
        self._flags = set(flags)

    test_id = property(lambda self: self._test_id)
    is_parent = property(lambda self: self._is_parent)
    test_parameters = property(lambda self: self._test_parameters)
    description = property(lambda self: self._description)
    step_title = property(lambda self: self._step_title)
    action_name = property(lambda self: self._name)
    time = property(lambda self: self._time)

    @property
    def test_title(self):
        short = ".".join(self._browser_version.split(".")[:2])
        return test_title(self._test_title.capitalize(), self._browser_name.capitalize(), short,
                          self._attempt, self._repeated, self._test_retries, self._is_parent)

    @property
    def file_line(self):
        if not self._filename or not self._lineno:
            return ""
        return "file://" + str(self._filename) + " Строка: " + str(self._lineno) + "\n"

    @property
    def message(self):
        return "\n".join(m.strip() for m in self._message if m)

    @property
    def warning(self):
        return "\n".join(str(k) + " " + str(v) if v else str(k) for k, v in self._warning_data)

    @property
    def status(self):
        for flag, status in _STATUS_FLAGS:
            if flag in self._flags:
                return getattr(COMMAND_STATUS, status)
        return COMMAND_STATUS.WARNING if self.warning else COMMAND_STATUS.PASSED

    @property
    def script(self):
        if isinstance(self._script_id, (list, tuple)):
            return ", ".join(self._script_id)
        return self._script_id

    @property
    def debug(self):
        return tuple((k, v) for k, v in self._debug_data if k and v)

    @property
    def timeout(self):
        return self._timeout or CONFIG.WAIT_TIMEOUT

    @property
    def url(self):
        return self._current_url or CONFIG.BASE_URL

    @property
    def test_scope(self):
        return dict(self._test_scope)

    def __repr__(self):
        return "ReportData(%s)" % self._name if self._name else "ReportData"
