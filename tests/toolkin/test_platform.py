"""Platform names and program lookup along PATH."""
import os
import sys

import pytest

import toolkin


@pytest.mark.parametrize("ident, name", [
    ("linux", "linux64"), ("linux2", "linux64"), ("Darwin", "mac-x64"), ("win32", "win64"),
    ("cygwin", "win64"), ("MSYS", "win64"),
])
def test_get_platform(monkeypatch, ident, name):
    monkeypatch.setattr(sys, "platform", ident)
    assert toolkin.get_platform() == name


@pytest.mark.parametrize("ident", ["freebsd14", "win32x"])
def test_get_platform_refuses_others(monkeypatch, ident):
    monkeypatch.setattr(sys, "platform", ident)
    with pytest.raises(SystemError) as info:
        toolkin.get_platform()
    assert info.value.args == ("Не поддерживаемая платформа " + ident,)


@pytest.fixture
def bins(tmp_path, monkeypatch):
    one, two = tmp_path / "one", tmp_path / "two"
    one.mkdir()
    two.mkdir()
    monkeypatch.setenv("PATH", "%s:%s" % (one, two))
    monkeypatch.chdir(tmp_path)
    return one, two


def test_get_exec_prog_first_piece_wins_without_execute_bit(bins):
    one, two = bins
    (one / "prog").write_text("")
    (two / "prog").write_text("")
    (two / "prog").chmod(0o755)
    assert toolkin.get_exec_prog("prog") == str(one / "prog")
    assert toolkin.get_exec_prog(prog="missing") == ""


def test_get_exec_prog_links_directories_and_existing_files(bins, tmp_path):
    one, two = bins
    (one / "tool").mkdir()
    (two / "tool").write_text("")
    assert toolkin.get_exec_prog("tool") == str(two / "tool")
    os.symlink(tmp_path / "nowhere", one / "ghost")
    assert toolkin.get_exec_prog("ghost") == str(one / "ghost")
    (tmp_path / "here").write_text("")
    assert toolkin.get_exec_prog("here") == "here"
    assert toolkin.get_exec_prog(str(tmp_path / "absent")) == ""


def test_get_exec_prog_takes_the_truth_of_what_os_path_answers(bins, monkeypatch):
    one, two = bins
    (two / "prog").write_text("")
    real = os.path.isfile
    monkeypatch.setattr(os.path, "isfile", lambda p: "yes" if real(p) else "")
    monkeypatch.setattr(os.path, "islink", lambda p: "")
    assert toolkin.get_exec_prog("prog") == str(two / "prog")
    assert toolkin.get_exec_prog("missing") == ""


def test_get_exec_prog_empty_piece_and_no_path(bins, tmp_path, monkeypatch):
    os.symlink(tmp_path / "nowhere", tmp_path / "dang")
    monkeypatch.setenv("PATH", ":%s" % bins[0])
    assert toolkin.get_exec_prog("dang") == "dang"
    monkeypatch.delenv("PATH")
    with pytest.raises(KeyError) as info:
        toolkin.get_exec_prog("nothing-here")
    assert info.value.args == ("PATH",)
