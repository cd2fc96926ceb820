"""Imports an installed extension file once per test session."""
import importlib.util
import sys


def load_extension(path, name):
    """The extension at `path` imported as module `name`; imported once, and
    not left half-registered in sys.modules when its import fails."""
    if name in sys.modules:
        return sys.modules[name]
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        del sys.modules[name]
        raise
    return module
