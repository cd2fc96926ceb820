"""navicor: a failed import imports again; the registry's subclass tests pass
their errors out; names are read at call time."""
import pytest

import navicor
from navicor import WebBrowser


def test_imports_again_after_a_failed_import(run_python):
    code = r"""
import sys
import hostrel, parameter
sys.modules["selenium.webdriver.remote.remote_connection"] = None   # the next import fails
try:
    import navicor
except ImportError as e:
    print("refused")
del sys.modules["selenium.webdriver.remote.remote_connection"]
import navicor
print("again", navicor.WebBrowser.get_names() == (), "BROWSERS" in parameter._CONFIG_ITEM_DATA)
quit = navicor.WebBrowser.__dict__["quit"]
print(type(navicor.WebBrowser.__new__(navicor.WebBrowser).quit()).__name__)
"""
    out = run_python(code)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ["refused", "again True True", "_Generator"]


@pytest.mark.parametrize("value", ["\udcff", "x", "1"],
                         ids=["undecodable", "no-number", "standard-stream"])
def test_a_watch_variable_of_no_watcher_is_taken_and_passed_over(run_python, value):
    out = run_python("import os, navicor; print('TESSALY_WATCH_FD' in os.environ)",
                     env={"TESSALY_WATCH_FD": value})
    assert (out.returncode, out.stdout.strip()) == (0, "False"), out.stderr


class Refusing(type):
    def __subclasscheck__(cls, sub):
        raise ZeroDivisionError("issubclass")


def test_a_failing_subclass_test_while_registering_passes_out(monkeypatch):
    monkeypatch.setattr(navicor, "WebBrowser", Refusing("Odd", (), {}))
    with pytest.raises(ZeroDivisionError):
        class Odd(metaclass=navicor.MetaBrowser):
            @staticmethod
            def system_support():
                return True
    assert "odd" not in navicor._BROWSERS and "odd" not in navicor._MOBILE_BROWSERS


def test_a_replaced_registry_is_the_one_used(monkeypatch):
    fresh = {}
    monkeypatch.setattr(navicor, "_BROWSERS", fresh)

    class Swapped(WebBrowser):
        pass
    assert fresh == {"swapped": Swapped}
    assert WebBrowser.get_names() == ("swapped",) and WebBrowser.has_browser("swapped")
