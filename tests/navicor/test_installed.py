"""Installed browsers found by version per host platform, and the binary in
force."""
import os

import pytest

import errors
import navicor
from navicor import WebBrowser


@pytest.fixture
def program(tmp_path):
    """A program that prints `output` for --version."""
    def make(name, output, folder="bin"):
        path = tmp_path / folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("#!/bin/sh\necho '%s'\n" % output)
        path.chmod(0o755)
        return str(path)
    return make


@pytest.fixture
def bare(unique_name):
    """An object of an extension named `name`, without its construction."""
    def make(name=None, user_path=""):
        name = name or unique_name("inst")
        ns = {"__init__": lambda self: setattr(self, "_binary_location", ""),
              "browser_name": name, "user_local_path": user_path}
        return type(WebBrowser)(unique_name("bare"), (WebBrowser,), ns)()
    return make


def test_linux_search_path(monkeypatch, tmp_path, program, bare, unique_name):
    name = unique_name("fakebrowser")
    found = program(name, "FakeBrowser 120.0.6099.109 built")
    monkeypatch.setenv("PATH", str(tmp_path / "bin") + ":/usr/bin")
    obj = bare(name)
    assert obj.installed_versions() == {"120.0.6099.109": found}
    assert obj.installed_versions() is obj.installed_versions()  # remembered per object
    silent = program(unique_name("silent"), "no digits here")
    assert bare().linux_installed_version([os.path.basename(silent)]) == {"": silent}
    assert bare().linux_installed_version([unique_name("nowhere")]) == {}


def test_linux_binary_in_force_wins(program, bare, unique_name):
    quiet = program(unique_name("quiet"), "nothing")
    obj = bare(user_path=quiet)
    assert obj.linux_installed_version(["sh"]) == {"latest": quiet}
    loud = program(unique_name("loud"), "Browser 99.1")
    obj = bare()
    obj.set_binary_location(loud)
    assert obj.linux_installed_version([]) == {"99.1": loud}


def test_mac_and_windows_maps(monkeypatch, bare, tmp_path):
    monkeypatch.setattr(navicor, "mac_browser_version", lambda path: "")
    monkeypatch.setattr(navicor, "get_platform", lambda: "mac-x64")
    assert bare().installed_versions() == {}
    user = tmp_path / "user-app"
    user.write_text("")
    obj = bare(user_path=str(user))
    assert obj.mac_installed_version("/Applications/X.app") == {"latest": "/Applications/X.app"}
    table = {"a.exe": ("C:\\a.exe", "1.0"), "b.exe": ("C:\\b.exe", ""), "c.exe": ("C:\\c.exe", "2.0")}
    monkeypatch.setattr(navicor, "win_browser_version", lambda path: table[path])
    monkeypatch.setattr(navicor, "get_platform", lambda: "win64")
    assert bare().installed_versions() == {}
    assert bare().windows_installed_version(["a.exe", "b.exe", "c.exe"]) == {
        "1.0": "C:\\a.exe", "2.0": "C:\\c.exe"}
    monkeypatch.setattr(navicor, "win_browser_version", lambda path: "not a pair")
    with pytest.raises(ValueError):
        bare().windows_installed_version(["a.exe"])


def test_binary_location(bare, tmp_path, program, unique_name):
    obj = bare()
    assert obj.binary_location == ""
    with pytest.raises(FileExistsError) as caught:
        obj.set_binary_location(str(tmp_path / "missing"))
    assert caught.value.args == (str(tmp_path / "missing"),)
    obj.set_binary_location(str(tmp_path))  # a folder is accepted here ...
    with pytest.raises(errors.BrowserError) as caught:
        obj.binary_location  # ... and refused when it is read
    assert str(caught.value) == "Исполняемый файл %s не обнаружен!" % tmp_path
    user = program(unique_name("user"), "1.0")
    obj = bare(user_path=user)
    obj.set_binary_location(program(unique_name("other"), "2.0"))
    assert obj.binary_location == user
