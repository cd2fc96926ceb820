"""Installed-browser version probes: real Chromium, and fake programs for the
other hosts' tools."""
import os
import re
import shutil
import signal
import time

import pytest

import toolkin
from support.stopped_worker import StoppableWorker

PROBES = (toolkin.linux_browser_version, toolkin.mac_browser_version,
          toolkin.win_browser_version)


@pytest.fixture(autouse=True)
def fresh_caches():
    for probe in PROBES:
        probe.cache_clear()
    yield


def script(path, body):
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(0o755)
    return str(path)


@pytest.mark.skipif(not shutil.which("chromium"), reason="Debian chromium not installed")
def test_real_chromium_and_cache():
    binary = shutil.which("chromium")
    version = toolkin.linux_browser_version(binary)
    assert re.fullmatch(r"\d+\.\d+\.\d+\.\d+", version)
    assert toolkin.linux_browser_version(binary) == version
    info = toolkin.linux_browser_version.cache_info()
    assert (info.hits, info.misses) == (1, 1)


@pytest.mark.parametrize("body, expected", [
    ('echo "Chromium 156.0.8078.149 built on Debian GNU/Linux 12"', "156.0.8078.149"),
    ("echo no version here", ""),
    ('echo "Versions 9.0 and 10.0."', "9.0"),
    ('echo "see 120.0.6099.109 or 12.4"', "120.0.6099.109"),
    ('echo "at the end ."', "."),
    ("echo 4.5.6 >&2", ""),
    ('echo "v 4.5"; exit 3', "4.5"),
    (":", ""),
])
def test_output_picks(tmp_path, body, expected):
    assert toolkin.linux_browser_version(script(tmp_path / "b", body)) == expected


def test_arguments_and_missing_programs(tmp_path):
    out = tmp_path / "args"
    prog = script(tmp_path / "b", 'printf "%%s|" "$@" > %s; echo 1.0' % out)
    assert toolkin.linux_browser_version(binary_path=prog) == "1.0"
    assert out.read_text() == "--version|"
    for missing in ("", str(tmp_path / "absent"), str(tmp_path)):
        assert toolkin.linux_browser_version(missing) == ""
    (tmp_path / "noexec").write_text("echo 1.0\n")
    assert toolkin.linux_browser_version(str(tmp_path / "noexec")) == ""


def test_shell_characters_run_nothing_else(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    pwned = tmp_path / "pwned"
    assert toolkin.linux_browser_version("/tmp/x; touch %s" % pwned) == ""
    assert toolkin.linux_browser_version("$(touch %s)" % pwned) == ""
    odd = tmp_path / "dir with blanks; $(touch pwned) `touch pwned` 'q' \"dq\""
    odd.mkdir()
    prog = script(odd / "browser & more", "echo Browser 77.0.1")
    assert toolkin.linux_browser_version(prog) == "77.0.1"
    assert toolkin.mac_browser_version(prog) == "77.0.1"
    assert not pwned.exists()


def test_cache_keeps_the_first_answer(tmp_path):
    prog = script(tmp_path / "b", "echo 1.0")
    assert toolkin.linux_browser_version(prog) == "1.0"
    script(tmp_path / "b", "echo 2.0")
    assert toolkin.linux_browser_version(prog) == "1.0"
    absent = str(tmp_path / "later")
    assert toolkin.linux_browser_version(absent) == ""
    script(tmp_path / "later", "echo 3.0")
    assert toolkin.linux_browser_version(absent) == ""
    assert toolkin.linux_browser_version.cache_info().currsize == 2


def test_invalid_utf8_raises_and_is_not_cached(tmp_path):
    prog = script(tmp_path / "b", r"printf '1.0 \377\n'")
    with pytest.raises(UnicodeDecodeError):
        toolkin.linux_browser_version(prog)
    assert toolkin.linux_browser_version.cache_info().currsize == 0
    script(tmp_path / "b", "echo 1.1")
    assert toolkin.linux_browser_version(prog) == "1.1"


def test_a_hanging_program_is_killed(tmp_path, monkeypatch):
    assert toolkin._PROBE_TIMEOUT == 15.0
    # The limit is read at each call: a lowered one keeps this test short.
    monkeypatch.setattr(toolkin, "_PROBE_TIMEOUT", 0.5)
    pidfile = tmp_path / "pid"
    prog = script(tmp_path / "b", "echo 1.0; sleep 300 & echo $! > %s; wait" % pidfile)
    start = time.monotonic()
    assert toolkin.linux_browser_version(prog) == ""
    assert time.monotonic() - start < 10
    pid = int(pidfile.read_text())
    for _ in range(100):
        if not running(pid):
            break
        time.sleep(0.05)
    else:
        pytest.fail("the grandchild survived")


def test_a_stopped_worker_waits_no_longer_for_an_answer(tmp_path, monkeypatch):
    # Far past the test's own patience: only the stop ends the wait in time.
    monkeypatch.setattr(toolkin, "_PROBE_TIMEOUT", 600.0)
    pidfile = tmp_path / "pid"
    prog = script(tmp_path / "b", "echo $$ > %s; exec sleep 600" % pidfile)
    worker = StoppableWorker(lambda: toolkin.linux_browser_version(prog))
    worker.start()
    worker.stop_when(pidfile.exists)
    worker.join(60)
    pid = int(pidfile.read_text())
    try:
        assert not worker.is_alive(), "the probe went on after the stop"
        assert (worker.result, worker.raised) == ("", None)
        assert not running(pid)
    finally:
        if running(pid):
            os.kill(pid, signal.SIGKILL)


def running(pid):
    """False once the process is gone or dead: a killed orphan stays a zombie
    until whatever adopted it reaps it, which can take seconds."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


@pytest.fixture
def fake_tool(tmp_path, monkeypatch):
    """A fake host tool on PATH that records its arguments and prints a version."""
    bindir = tmp_path / "bin"
    bindir.mkdir()
    record = tmp_path / "record"
    monkeypatch.setenv("PATH", "%s:%s" % (bindir, os.environ["PATH"]))

    def make(name, output):
        script(bindir / name, 'for a in "$@"; do printf "%%s\\n" "$a"; done > %s\necho %s'
               % (record, output))
        return lambda: record.read_text().splitlines()
    return make


@pytest.mark.parametrize("path, bundle", [
    ("/Applications/Google Chrome.app", "/Applications/Google Chrome.app"),
    ("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
     "/Applications/Google Chrome.app"),
    ("/A/Outer.app/Contents/Inner.app/Contents/MacOS/x", "/A/Outer.app/Contents/Inner.app"),
])
def test_mac_asks_the_metadata_tool_about_the_bundle(fake_tool, path, bundle):
    args = fake_tool("mdls", '\'kMDItemVersion = "120.0.6099.109"\'')
    assert toolkin.mac_browser_version(path) == "120.0.6099.109"
    assert args() == ["-name", "kMDItemVersion", bundle]


def test_mac_without_bundle_runs_the_path(tmp_path):
    prog = script(tmp_path / "Chromium Mac", "echo Chromium 99.1")
    assert toolkin.mac_browser_version(app_path=prog) == "99.1"


def test_win_expands_a_variable_and_asks_powershell(fake_tool, tmp_path, monkeypatch):
    args = fake_tool("powershell", "120.0.6099.109")
    target = tmp_path / "x" / "dir"
    target.mkdir(parents=True)
    (target.parent / "dir\\chrome.exe").write_text("")
    monkeypatch.setenv("BROWSERDIR", str(target))
    path = str(target) + "\\chrome.exe"
    assert toolkin.win_browser_version("BROWSERDIR\\chrome.exe") == (path, "120.0.6099.109")
    assert args() == ["-NoProfile", "-NonInteractive", "-Command",
                      "(Get-ItemProperty -LiteralPath '%s').VersionInfo.FileVersion" % path]
    quoted = tmp_path / "it's"
    quoted.write_text("")
    assert toolkin.win_browser_version(str(quoted)) == (str(quoted), "120.0.6099.109")
    assert args()[-1] == ("(Get-ItemProperty -LiteralPath '%s').VersionInfo.FileVersion"
                          % str(quoted).replace("'", "''"))


def test_win_without_a_file_runs_nothing(fake_tool, monkeypatch):
    args = fake_tool("powershell", "1.0")
    monkeypatch.setenv("PROGDIR", "C:\\Program Files")
    assert toolkin.win_browser_version("") == ("", "")
    assert toolkin.win_browser_version(None) == (None, "")
    assert toolkin.win_browser_version("PROGDIR\\Google\\chrome.exe") == (
        "C:\\\\Program Files\\Google\\chrome.exe", "")
    assert toolkin.win_browser_version("C:\\PROGDIR\\chrome.exe") == (
        "C:\\PROGDIR\\chrome.exe", "")
    assert toolkin.win_browser_version("NOSUCHVAR_X\\a.exe") == ("NOSUCHVAR_X\\a.exe", "")
    with pytest.raises(FileNotFoundError):
        args()


@pytest.mark.parametrize("body, expected", [
    # Prints for ever: a bounded read, then the program is ended.
    ("echo 7.1.2; while :; do echo 0123456789abcdefghijklmnopqrstuvwxyz; done", "7.1.2"),
    # A two-byte character cut by the bound is not a decoding error.
    (r"echo 3.2; while :; do printf 'aaaaaaa\303\251'; done", "3.2"),
])
def test_a_chatty_program_is_read_to_a_bound(tmp_path, body, expected):
    import resource
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert toolkin.linux_browser_version(script(tmp_path / "b", body)) == expected
    grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    assert grown_kib < 50 * 1024
