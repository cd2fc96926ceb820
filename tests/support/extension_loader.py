"""Imports an installed extension file the way a run imports its extensions:
through the entry script's own loader."""
import functools
import importlib.util
import os


@functools.lru_cache(maxsize=None)
def entry_script():
    """The installed entry script, imported as a module (its main part does
    not run)."""
    path = os.path.join(os.environ["TESSALY_HOME"], "tessaly", "main.py")
    spec = importlib.util.spec_from_file_location("tessaly_entry_script", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def load_extension(path, name):
    """The extension at `path` imported as module `name`; a file imported
    already is not run again, and one whose import fails is not left
    half-registered in sys.modules."""
    return entry_script().import_file(str(path), name)
