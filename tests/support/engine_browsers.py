"""The browser session module for the run engine's suites; while it is not
part of the build, a module with an empty `Browser` class stands in so that
the engine loads (the suites that need a real session skip then)."""
import importlib
import sys
import types


def _browsers_module():
    try:
        return importlib.import_module("browsers")
    except ModuleNotFoundError as e:
        if e.name != "browsers":
            raise
    stand_in = types.ModuleType("browsers")
    stand_in.Browser = type("Browser", (), {"__module__": "browsers"})
    stand_in.STAND_IN = True
    sys.modules["browsers"] = stand_in
    return stand_in


BROWSERS = _browsers_module()
HAS_SESSION = not getattr(BROWSERS, "STAND_IN", False)
