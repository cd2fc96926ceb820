"""Helpers for the suites of grammel's test model: a browser extension to
configure beside chrome, and a search for the commands a body holds."""
import pytest

import grammel


def browser_extension(name):
    """A browser extension class named `name`: defining it registers it for
    the rest of the process, so each suite uses a name of its own."""
    navicor = pytest.importorskip("navicor")
    return type(name, (navicor.WebBrowser,), {})


class Command(grammel.WebDSL):
    """A command that keeps what it did on itself, as commands do."""

    def __init__(self, name, *args):
        self.name = name
        self.args = args
        self.results = []


def commands_in(obj, seen=None):
    """Every Command reachable from obj through lists, tuples, sets, dicts and
    instance dictionaries; objects whose ids are in `seen` are left out."""
    seen = set() if seen is None else seen
    if id(obj) in seen or isinstance(obj, type):
        return []
    seen.add(id(obj))
    found = [obj] if isinstance(obj, Command) else []
    if isinstance(obj, (list, tuple, set)):
        children = list(obj)
    elif isinstance(obj, dict):
        children = list(obj.values())
    elif hasattr(obj, "__dict__"):
        children = list(vars(obj).values())
    else:
        children = []
    for child in children:
        found += commands_in(child, seen)
    return found
