"""A tester's own code (extensions, test scripts), loaded as Python runs it."""
import importlib.machinery
import importlib.util
import os
import sys

from parameter import CONFIG

from tessaly_entry.run_setup import RunSetupError, one_line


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
