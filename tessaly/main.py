"""Entry script: reads the command line into the configuration, then loads the
extensions and tests and runs them.

The switches come from the configuration items themselves: every public item
that declares a key gets one, with the item's help text. The script keeps the
reserved keys for its own options."""
import argparse
import importlib
import importlib.machinery
import importlib.util
import os
import re
import signal
import sys
import traceback

import errors
import parameter
from parameter import CONFIG, ItemConfig

# Modules that declare items of their own when imported (their switches join
# the command line); one that is not installed is passed over.
ITEM_MODULES = ("trigger", "hostrel", "navicor", "report")


def import_item_modules():
    for name in ITEM_MODULES:
        try:
            importlib.import_module(name)
        except ModuleNotFoundError as e:
            if e.name != name:
                raise


def shown(item, value):
    """A value as a listing shows it: through the item's serializer, secrets
    masked."""
    if item.name in parameter._SECRET_ITEMS:
        return "***"
    try:
        text = str(item.serialize(value))
    except Exception:
        text = str(value)
    # The modules' own rule, so that a listing masks what their messages do.
    return parameter._mask_password(text)


def cut(text, length=80):
    """A value typed on the command line, cut to a readable length."""
    return text if len(text) <= length else text[:length - 1] + "…"


def any_case(choices):
    """A switch's value converter that takes a value set's names in any case,
    as the item itself does: the name as the set spells it."""
    by_folded = {str(choice).casefold(): choice for choice in choices}

    def convert(text):
        return by_folded.get(text.casefold(), text)
    return convert


def is_flag(item):
    return isinstance(item.data_type, type) and issubclass(item.data_type, bool)


def build_parser(items):
    parser = argparse.ArgumentParser(
        prog="tessaly", description="Запуск автоматических тестов веб-приложений в браузерах.")
    parser.add_argument("-v", "--version", action="version",
                        version="tessaly %s (сборка %s)" % (CONFIG.VERSION, CONFIG.BUILD_DATE),
                        help="Показать версию и дату сборки")
    parser.add_argument("-P", "--parameter", action="append", default=[], metavar="NAME=VALUE",
                        dest="_parameter", help="Установить параметр по имени")
    parser.add_argument("-T", "--true", action="append", default=[], metavar="NAME",
                        dest="_true", help="Включить флаг по имени")
    parser.add_argument("-F", "--false", action="append", default=[], metavar="NAME",
                        dest="_false", help="Выключить флаг по имени")
    parser.add_argument("--info", action="store_true", dest="_info",
                        help="Показать все параметры с их значениями и описаниями")
    switches = {}
    for name, item in items.items():
        options, kw = item.argument
        if not options:
            continue
        kw = dict(kw)
        # argparse formats help texts with %.
        kw["help"] = str(kw.get("help", "")).replace("%", "%%")
        if kw.get("choices"):
            kw["type"] = any_case(kw["choices"])
        dest = "item_%d" % len(switches)
        parser.add_argument(*options, dest=dest, **kw)
        switches[dest] = item
    return parser, switches


def assignments(args, switches, items, parser):
    """(name, value) pairs in the order they are applied: the items' own
    switches in registration order, then -P, -T and -F as given."""
    result = []
    for dest, item in switches.items():
        value = getattr(args, dest)
        if item.argument[1].get("action") == "store_true":
            if value:
                result.append((item.name, True))
        elif value is not None:
            result.append((item.name, value))
    for text in args._parameter:
        name, sep, value = text.partition("=")
        name = name.strip()
        if not sep or not name:
            parser.error("-P/--parameter ожидает NAME=VALUE, получено: %s" % text)
        name = settable(name, items, parser)
        # A flag's text form is True or False only: any other word would
        # silently be False.
        if is_flag(items[name]) and value not in ("True", "False"):
            parser.error("Параметр %s является флагом: допустимы значения True и False "
                         "(или -T %s / -F %s), получено: %s" % (name, name, name, cut(value)))
        result.append((name, value))
    for flag_names, value in ((args._true, True), (args._false, False)):
        for name in flag_names:
            name = settable(name.strip(), items, parser)
            if not is_flag(items[name]):
                parser.error("Параметр %s не является флагом" % name)
            result.append((name, value))
    return result


def settable(name, items, parser):
    if name not in items:
        parser.error("Неизвестный параметр %s" % name)
    if items[name].read_only:
        parser.error("Параметр %s доступен только для чтения" % name)
    return name


def print_info(items):
    rows = [(name, shown(item, CONFIG[name]), item.description) for name, item in items.items()]
    width = max((len(r[0]) for r in rows), default=0)
    for name, value, description in rows:
        print("%s = %s  ─  %s" % (name.ljust(width), value, description))


def configure(argv):
    """Sets CONFIG from the command line. Returns the parsed arguments, or an
    exit status when the run ends here."""
    import_item_modules()
    load_extensions()
    items = ItemConfig.registr_data()
    parser, switches = build_parser(items)
    add_run_arguments(parser)
    args = parser.parse_args(argv)
    for name, value in assignments(args, switches, items, parser):
        try:
            CONFIG[name] = value
        except (errors.ParameterError, OSError, TypeError, ValueError) as e:
            message = e.args[0] if len(e.args) == 1 else str(e)
            print("tessaly: %s" % message, file=sys.stderr)
            return 2
    if args._info:
        CONFIG.ONLY_INFO = True
        print_info(ItemConfig.registr_data())
        return 0
    return args


# ---- the run: extensions, test scripts, loop() and its summary ----

EXIT_PASSED, EXIT_FAILED, EXIT_CONFIG, EXIT_NOTHING, EXIT_INTERRUPT = 0, 1, 2, 5, 130
# The reader of the output went away: the status of a tool ended by SIGPIPE.
EXIT_CLOSED_OUTPUT = 128 + signal.SIGPIPE

# Statuses a run counts as passed; any other status of a test copy fails it.
PASSED_STATUSES = ("PASSED", "RETRO", "WARNING", "XFAILED", "SKIPPED")


class RunSetupError(Exception):
    """A configuration or extension error: one line, exit status 2."""


# The errors of the preparation of a run that a user mends in the setup.
def setup_errors():
    return tuple(getattr(errors, name) for name in (
        "ParameterError", "TestConfigError", "BrowserError", "BrowserVersionError",
        "InstallError", "ServerError", "TriggerNothing"))


# ---- a tester's own code: compiled as Python compiles it ----

def users_cache_prefix():
    """The bytecode cache folder the user set, if any. The install's own cache,
    which the launcher puts in force, holds the system's modules only."""
    own = os.path.join(sys.prefix, "bytecode")
    prefix = sys.pycache_prefix
    if prefix and os.path.realpath(prefix) != os.path.realpath(own):
        return prefix
    return os.environ.get("PYTHONPYCACHEPREFIX") or None


def tester_cache(source):
    """Where Python itself keeps the bytecode of a tester's file at the
    interpreter's default level: beside it, or under the user's own cache
    folder."""
    head, tail = os.path.split(source)
    name = "%s.%s%s" % (tail.rpartition(".")[0] or tail, sys.implementation.cache_tag,
                        importlib.machinery.BYTECODE_SUFFIXES[0])
    prefix = TESTER_CODE.prefix
    if prefix:
        return os.path.join(prefix, os.path.abspath(head).lstrip(os.sep), name)
    return os.path.join(head, "__pycache__", name)


class TesterLoader(importlib.machinery.SourceFileLoader):
    """Loads a module of a tester's own folders as Python runs it: its assert
    statements hold (the system's modules run at -OO), its bytecode is read and
    written where the user's settings put it, and none is written where the
    user forbade writing bytecode. The import system's own checks of a cache
    entry stay; only its place and the level change."""

    def create_module(self, spec):
        spec.cached = tester_cache(spec.origin)
        return None

    def source_to_code(self, data, path, *, _optimize=-1):
        return compile(data, path, "exec", dont_inherit=True, optimize=0)

    def get_data(self, path):
        # The import system asks for the entry of the level it runs at.
        if path != self.path and path == importlib.util.cache_from_source(self.path):
            path = tester_cache(self.path)
        return super().get_data(path)

    def _cache_bytecode(self, source_path, bytecode_path, data):
        # The ban as the user started the run: the system lifts it for the
        # install's own cache only.
        if not sys.flags.dont_write_bytecode:
            super()._cache_bytecode(source_path, tester_cache(source_path), data)


class TesterCode:
    """The folders whose modules are a tester's own: the extensions folder,
    the test folder and what lies below them. A folder below one of them that
    is on the interpreter's own path (an install inside a test folder) stays
    the system's: the nearest one decides."""

    def __init__(self):
        self.roots = {}  # absolute folder -> whether its modules are a tester's
        self.prefix = users_cache_prefix()

    def add(self, folder):
        if not self.roots:
            self.roots = {os.path.abspath(entry): False for entry in sys.path if entry}
            sys.path_hooks.insert(0, self.finder)
        self.roots[os.path.abspath(folder)] = True
        # A finder made for such a folder before now loads as the system does.
        for entry in list(sys.path_importer_cache):
            if self.owns(entry):
                del sys.path_importer_cache[entry]

    def owns(self, entry):
        path = os.path.abspath(entry)
        nearest = max((root for root in self.roots
                       if path == root or path.startswith(root.rstrip(os.sep) + os.sep)),
                      key=len, default=None)
        return nearest is not None and self.roots[nearest]

    def finder(self, entry):
        if not isinstance(entry, str) or not self.owns(entry) or not os.path.isdir(entry or "."):
            raise ImportError("no folder of a tester's", path=entry)
        machinery = importlib.machinery
        return machinery.FileFinder(
            entry, (machinery.ExtensionFileLoader, machinery.EXTENSION_SUFFIXES),
            (TesterLoader, machinery.SOURCE_SUFFIXES),
            (machinery.SourcelessFileLoader, machinery.BYTECODE_SUFFIXES))


TESTER_CODE = TesterCode()


def module_files(folder):
    """The Python files under a folder, in name order; names that begin with
    "_" or "." are passed over, and so are folders named so."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith(("_", ".")))
        found += [os.path.join(root, f) for f in sorted(files)
                  if f.endswith(".py") and not f.startswith(("_", "."))]
    return found


def import_file(path, name):
    """Imports the file under `name` (or under a private name when another
    module holds that one); a file imported already is not run again."""
    loaded = sys.modules.get(name)
    if loaded is not None:
        if os.path.abspath(getattr(loaded, "__file__", "") or "") == os.path.abspath(path):
            return loaded
        name = "tessaly_user." + name
    spec = importlib.util.spec_from_file_location(name, path, loader=TesterLoader(name, path))
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        sys.modules.pop(name, None)
        raise
    return module


def load_extensions():
    """Imports the extension modules of CONFIG.EXT_DIR_PATH: its Python files
    and packages, in name order. They register browsers, reporters, servers
    and triggers, so they come before the command line is read."""
    folder = CONFIG.EXT_DIR_PATH
    if not folder or not os.path.isdir(folder):
        return
    TESTER_CODE.add(folder)
    if folder not in sys.path:
        sys.path.insert(0, folder)
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        if entry.startswith(("_", ".")):
            continue
        if entry.endswith(".py") and os.path.isfile(path):
            name = entry[:-3]
        elif os.path.isfile(os.path.join(path, "__init__.py")):
            name, path = entry, os.path.join(path, "__init__.py")
        else:
            continue
        load_file(path, name, "расширения")


def load_file(path, name, kind):
    """Imports one file of the run. Whatever its top level raises, sys.exit()
    too, is that file's load error; an interrupt stays an interrupt."""
    try:
        import_file(path, name)
    except KeyboardInterrupt:
        raise
    except BaseException as e:  # noqa: BLE001 - a test file ends no run
        raise RunSetupError("Ошибка загрузки %s %s: %s" % (kind, path, one_line(e, True))) from e


def add_run_arguments(parser):
    parser.add_argument("path", nargs="?", default=None,
                        help="Каталог или файл тестов (по умолчанию каталог tests)")


def one_line(error, with_type=False):
    """An error's text on one line; `with_type` puts its class before it
    (for errors of user code, where the class tells what went wrong)."""
    text = error.args[0] if len(error.args) == 1 else str(error)
    text = " ".join(str(text).split())
    if with_type or not text:
        return "%s: %s" % (type(error).__name__, text) if text else type(error).__name__
    return text


def test_scripts(path):
    """Sets CONFIG.TEST_CONFIG_PATH from the given path (a folder, or a file
    whose folder it becomes) and gives the test scripts to load."""
    path = os.path.abspath(path if path else CONFIG.TEST_CONFIG_DIR)
    if os.path.isdir(path):
        folder, files = path, None
    elif os.path.isfile(path) and path.endswith(".py"):
        folder, files = os.path.dirname(path), [path]
    else:
        raise RunSetupError("Каталог или файл тестов не найден: %s" % path)
    CONFIG.TEST_CONFIG_PATH = folder
    return folder, module_files(folder) if files is None else files


def load_tests(folder, files):
    """Imports the test scripts; each file becomes a module named after its
    path under the folder, so scripts import one another by those names."""
    import grammel
    grammel._pre_loader()
    TESTER_CODE.add(folder)
    if folder not in sys.path:
        sys.path.insert(0, folder)
    for path in files:
        name = ".".join(os.path.splitext(os.path.relpath(path, folder))[0].split(os.sep))
        load_file(path, name, "теста")


def print_summary(result):
    count, status, rows = result
    width = max([len(str(row["name"]).strip()) for row in rows] + [10])
    print()
    print("Итоги прогона: экземпляров тестов %d" % count)
    for name, number in status.items():
        if number:
            print("  %-8s %d" % (name, number))
    if rows:
        print("Попытки:")
        for row in rows:
            print("  %s  %-8s %8.2f с  попытка %s" % (
                str(row["name"]).strip().ljust(width), row["status"], row["time"],
                row["attempt"]))


def nothing_selected(result):
    """No test copy ran and none was counted: the selection matched nothing."""
    count, status, rows = result
    return not count and not any(status.values()) and not rows


def run_status(result):
    failed = sum(n for name, n in result[1].items() if n and name not in PASSED_STATUSES)
    return EXIT_FAILED if failed else EXIT_PASSED


class Interrupts:
    """Notes an interrupt (SIGINT), a termination request (SIGTERM) or a
    hang-up (SIGHUP). The first raises KeyboardInterrupt, which the run entry
    catches to stop the workers; a second one raises it again, which ends
    the wait for workers that do not stop (a step inside its own code); one
    that comes before the run entry has taken the first is noted, and the
    run entry takes it as that second one. Any
    later one is only noted, and so is one that comes while the run entry
    stops the workers or ends the run (sessions, reporters, the summary):
    the run entry's list takes it. There the first bounds each step of the
    run's end, and a second leaves a step that hangs behind after a short
    grace. The run entry returns, so the exit status needs the
    note: that of the first termination request or hang-up, else of the
    interrupt."""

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
        if self.ended_by is not None:
            return 128 + self.ended_by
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


def check_temp_folder():
    """A temporary folder whose path holds a line break is refused before
    anything is made in it: the drivers and browsers that the run starts
    there are not made for such a path."""
    import tempfile
    folder = tempfile.gettempdir()
    if "\n" in folder or "\r" in folder:
        raise RunSetupError("Путь каталога временных файлов (TMPDIR) содержит перевод строки: "
                            "%r" % folder)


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


def run(args, interrupts):
    import engine
    check_temp_folder()
    quiet_given_up()
    folder, files = test_scripts(args.path)
    load_tests(folder, files)
    try:
        result = engine.loop()
    except setup_errors() as e:
        raise RunSetupError(one_line(e)) from e
    if nothing_selected(result) and not interrupts.seen:
        print("Не выбрано ни одного теста")
        return EXIT_NOTHING
    print_summary(result)
    sys.stdout.flush()
    if interrupts.seen:
        return interrupts.status
    return run_status(result)


class GuardedOutput:
    """Standard output that outlives its reader and its device. On the first
    write into a closed pipe the output goes to the null device, and a run
    under way is stopped as an interrupt stops it (its browsers closed).
    Output that cannot be written otherwise (a full device, a closed
    descriptor) goes to the null device as well, and characters that the
    output's encoding cannot write are replaced: the run goes on with its
    own status, and one line on standard error says what was lost.
    Standard error is guarded too (`stops_run` false): what cannot be
    written there is lost, its reader gone too, and nothing else changes."""

    def __init__(self, stream, stops_run=True):
        self.closed_pipe = False
        self._stops_run = stops_run
        self._told = set()
        self._pending = None
        if stream is None:
            # Started with its descriptor closed: the null device takes its
            # place, so that no file the run opens becomes the output.
            null = os.open(os.devnull, os.O_WRONLY)
            if null != 1:
                os.dup2(null, 1)
                os.close(null)
            stream = open(1, "w", encoding="utf-8", closefd=False)
            self._pending = "стандартный вывод закрыт"
        self._stream = stream

    def _tell(self, kind, text):
        """One line on standard error per kind of loss, where it can be written."""
        if kind in self._told:
            return
        self._told.add(kind)
        err = sys.stderr
        if err is None or err is self:
            return
        try:
            line = "tessaly: %s" % text
            encoding = getattr(err, "encoding", None) or "utf-8"
            try:
                line.encode(encoding)
            except (UnicodeEncodeError, LookupError):
                # An output that cannot carry its letters gets them in Latin
                # ones: the line is read, not guessed from escapes.
                line = in_latin(line)
            print(line, file=err, flush=True)
        except Exception:  # noqa: BLE001 - nowhere left to tell it
            pass

    def _divert(self):
        """From here on the output goes to the null device."""
        try:
            fd = self._stream.fileno()
        except (OSError, ValueError, AttributeError):
            return
        null = os.open(os.devnull, os.O_WRONLY)
        try:
            os.dup2(null, fd)
        finally:
            os.close(null)

    def _lost(self):
        if not self.closed_pipe:
            self.closed_pipe = True
            self._divert()
            if not threading_main():
                import _thread
                _thread.interrupt_main()

    def _reader_gone(self, error):
        if self._stops_run:
            self._lost()
        else:
            self._unwritable(error)

    def _unwritable(self, error):
        self._tell("device", "вывод прогона потерян: %s" % one_line(error))
        self._divert()

    def write(self, text):
        if self._pending:
            self._tell("device", "вывод прогона потерян: %s" % self._pending)
            self._pending = None
        try:
            return self._stream.write(text)
        except BrokenPipeError as e:
            self._reader_gone(e)
        except UnicodeEncodeError:
            encoding = self._stream.encoding
            self._tell("encoding", "знаки, которые кодировка вывода %s не передаёт, "
                       "заменены на \"?\"" % encoding)
            return self.write(text.encode(encoding, "replace").decode(encoding))
        except OSError as e:
            self._unwritable(e)
        return len(text)

    def flush(self):
        try:
            self._stream.flush()
        except BrokenPipeError as e:
            self._reader_gone(e)
        except OSError as e:
            self._unwritable(e)

    def __getattr__(self, name):
        return getattr(self._stream, name)


# Russian letters as Latin ones, for an output whose encoding has no others.
LATIN = dict(zip(
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    ["a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
     "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"]))


def in_latin(text):
    """The text with Russian letters written in Latin ones, and any other
    character that ASCII lacks as "?"."""
    out = []
    for char in text:
        lower = char.lower()
        if lower in LATIN:
            latin = LATIN[lower]
            out.append(latin.capitalize() if char != lower else latin)
        else:
            out.append(char)
    return "".join(out).encode("ascii", "replace").decode("ascii")


def main(argv):
    interrupts = Interrupts()
    output = sys.stdout = GuardedOutput(sys.stdout)
    if sys.stderr is not None:
        sys.stderr = GuardedOutput(sys.stderr, stops_run=False)
    try:
        if threading_main():
            for signum in STOP_SIGNALS:
                # A run started to ignore hang-ups (nohup) goes on after one.
                if signum == signal.SIGHUP and signal.getsignal(signum) == signal.SIG_IGN:
                    continue
                signal.signal(signum, interrupts)
            # The launcher holds them back while the interpreter starts: one
            # that came meanwhile arrives now, as an interrupt of this run,
            # which ends with the status that signal gives.
            signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)
        args = configure(argv)
        if isinstance(args, int):
            status = args
        else:
            status = run(args, interrupts)
    except RunSetupError as e:
        print("tessaly: %s" % e, file=sys.stderr)
        status = EXIT_CONFIG
    except KeyboardInterrupt:
        # Before the run or while it was being prepared: nothing to close.
        print("tessaly: прервано", file=sys.stderr)
        status = interrupts.status
    return EXIT_CLOSED_OUTPUT if output.closed_pipe else status


def threading_main():
    import threading
    return threading.current_thread() is threading.main_thread()


def exit_status(code):
    """The status sys.exit(code) would give."""
    if code is None:
        return 0
    if isinstance(code, int):
        return code & 0xFF
    print(code, file=sys.stderr)
    return 1


def leave(status):
    """Ends the process with `status` without finalising the interpreter:
    worker threads still inside the modules must not race the teardown.
    The end-of-run work is done by then; only the streams need flushing."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except Exception:  # noqa: BLE001 - a closed stream loses nothing more
            pass
    os._exit(status)


def guarded_main(argv):
    try:
        return exit_status(main(argv))
    except SystemExit as e:
        return exit_status(e.code)
    except KeyboardInterrupt:
        print("tessaly: прервано", file=sys.stderr)
        return 130
    except BaseException:  # noqa: BLE001 - shown as the interpreter would
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    leave(guarded_main(sys.argv[1:]))
