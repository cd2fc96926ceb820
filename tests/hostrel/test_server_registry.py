"""Server extensions register by their lower-cased, stripped name; a selection
finds the first one that serves an executor and remembers it."""
import pytest

import errors
import hostrel
from hostrel import BaseServer


def test_module_exports_and_base_stays_out():
    assert hostrel.__all__ == ("BaseServer",)
    assert type(BaseServer) is hostrel.MetaServer
    assert BaseServer.__name__ == "baseserver" and repr(BaseServer) == "baseserver"
    assert "baseserver" not in hostrel._SERVERS

    class BASEServer(BaseServer):  # any spelling of the base's name
        pass

    assert "baseserver" not in hostrel._SERVERS


def test_selection_skips_failing_and_unmatched_and_remembers():
    built = []

    class SelBroken(BaseServer):
        def __init__(self, executor, browser_name):
            raise ValueError("no")

    class SelPlain(BaseServer):  # never matches: the base answers false
        pass

    class SelGood(BaseServer):
        def __init__(self, executor, browser_name):
            built.append(executor)
            super().__init__(executor, browser_name)

        def is_match(self):
            return self.executor == "http://sel-good" and self.browser_name == "chrome"

    first = BaseServer.get_server("http://sel-good", "chrome")
    again = BaseServer.get_server("http://sel-good", "chrome")
    assert first is again is SelGood
    assert built == ["http://sel-good"]


def test_no_match_raises_and_is_not_remembered():
    with pytest.raises(errors.ServerError) as caught:
        BaseServer.get_server("http://late-hub", "chrome")
    assert str(caught.value) == "Нет подходящего модуля инфраструктуры для http://late-hub"

    class LateHub(BaseServer):
        def is_match(self):
            return self.executor == "http://late-hub"

    assert BaseServer.get_server("http://late-hub", "chrome") is LateHub


def test_no_match_message_masks_the_password():
    with pytest.raises(errors.ServerError) as caught:
        BaseServer.get_server("https://me:s3cret@grid.example/wd/hub", "chrome")
    assert "s3cret" not in str(caught.value)
    assert str(caught.value).endswith("https://me:***@grid.example/wd/hub")


def test_is_match_errors_are_not_caught():
    class RaisingMatch(BaseServer):
        def is_match(self):
            if self.executor == "http://raising":
                raise RuntimeError("boom")
            return False

    with pytest.raises(RuntimeError):
        BaseServer.get_server("http://raising", "chrome")


def test_empty_registry(run_python):
    out = run_python(
        "import errors, hostrel\n"
        "try:\n"
        "    hostrel.BaseServer.get_server('hub:1', 'chrome')\n"
        "except errors.ServerError as e:\n"
        "    print(e)\n", check=True).stdout
    assert out.strip() == "Нет подходящего модуля инфраструктуры для hub:1"


def test_a_registry_put_in_place_of_the_dict_is_the_one_that_grows(monkeypatch):
    from collections import UserDict
    servers = UserDict(hostrel._SERVERS)
    monkeypatch.setattr(hostrel, "_SERVERS", servers)

    class InPlaceServer(BaseServer):
        def is_match(self):
            return self.executor == "http://in-place"

    assert servers["inplaceserver"] is InPlaceServer
    assert BaseServer.get_names()[-1] == "inplaceserver"
    assert BaseServer.get_server("http://in-place", "chrome") is InPlaceServer
