"""toolkin reads its own names through the module object its initialisation
was given: a second module object made from the same library reads its own."""
import importlib.util

import pytest

import toolkin


class FakeRequests:
    def __init__(self, body):
        self.body = body
        self.asked = []

    def get(self, url, **kw):
        self.asked.append(url)
        body = self.body

        class Answer:
            status_code = 200
            content = body
        return Answer()


def second_toolkin():
    spec = importlib.util.find_spec("toolkin")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    return fresh


def test_a_second_module_object_reads_its_own_globals(monkeypatch):
    fresh = second_toolkin()
    assert fresh is not toolkin and fresh.get_api_data is not toolkin.get_api_data
    mine = FakeRequests(b'{"who": "fresh"}')
    fresh.requests = mine
    assert fresh.get_api_json("h/x") == {"who": "fresh"}
    assert mine.asked == ["http://h/x"]
    # The first module object keeps its own collaborators.
    other = FakeRequests(b'{"who": "first"}')
    monkeypatch.setattr(toolkin, "requests", other)
    assert toolkin.get_api_json("h/y") == {"who": "first"}
    assert mine.asked == ["http://h/x"] and other.asked == ["http://h/y"]
    # get_api_json goes through its own module's get_api_data.
    fresh.get_api_data = lambda endpoint, timeout: b"[1]"
    assert fresh.get_api_json("anything") == [1]
    assert toolkin.get_api_json("h/z") == {"who": "first"}


def test_rmkdir_reads_its_own_root_helper(tmp_path):
    fresh = second_toolkin()
    seen = []
    real = fresh.get_root_fs

    def root(path, *a):
        seen.append(path)
        return real(path, *a)
    fresh.get_root_fs = root
    target = tmp_path / "a" / "b"
    fresh.rMkDir(str(target))
    assert target.is_dir() and seen == [str(target)]
    toolkin.rMkDir(str(tmp_path / "c"))
    assert seen == [str(target)]


class Recorder:
    """Stands in for a bound module: records the names asked of it and hands
    them on to the real one."""
    def __init__(self, real, **own):
        self._real, self._own, self.asked = real, own, []

    def __getattr__(self, name):
        self.asked.append(name)
        return self._own[name] if name in self._own else getattr(self._real, name)


def md5_of_a_file(tmp_path):
    (tmp_path / "f").write_bytes(b"x")
    return toolkin.md5File(str(tmp_path / "f"))


def probe_version():
    # The probe itself, past its cache: GNU true answers --version.
    return toolkin.linux_browser_version.__wrapped__("/bin/true")


def json_of_a_body(tmp_path):
    toolkin.get_api_data = lambda endpoint, timeout: b"[1]"
    return toolkin.get_api_json("h")


def listed_zip(tmp_path):
    import zipfile
    with zipfile.ZipFile(tmp_path / "a.zip", "w") as z:
        z.writestr("m.txt", "x")
    return toolkin.get_zip_files(str(tmp_path / "a.zip"))


@pytest.mark.parametrize("name, wanted, call", [
    ("hashlib", "md5", md5_of_a_file),
    ("json", "loads", json_of_a_body),
    ("sys", "platform", lambda tmp_path: toolkin.get_platform()),
    ("os", "environ", lambda tmp_path: toolkin.get_exec_prog("no-such-program-here")),
    ("os", "path", lambda tmp_path: toolkin.rMkDir(str(tmp_path / "d"))),
    ("os", "path", lambda tmp_path: toolkin.udalit(str(tmp_path / "nothing"))),
    ("collections", "abc", lambda tmp_path: toolkin.concat(iter([(1,), (2,)]))),
    ("re", "findall", lambda tmp_path: probe_version()),
    ("subprocess", "Popen", lambda tmp_path: probe_version()),
], ids=["hashlib-md5File", "json-get_api_json", "sys-get_platform", "os-get_exec_prog",
        "os-rMkDir", "os-udalit", "collections-concat", "re-version-probe",
        "subprocess-version-probe"])
def test_bound_modules_are_read_when_called(monkeypatch, tmp_path, name, wanted, call):
    monkeypatch.setattr(toolkin, "get_api_data", toolkin.get_api_data)  # put back after
    stand_in = Recorder(getattr(toolkin, name))
    monkeypatch.setattr(toolkin, name, stand_in)
    call(tmp_path)
    assert wanted in stand_in.asked


@pytest.mark.parametrize("name, call", [
    ("ZipFile", listed_zip),
    ("_reduce", lambda tmp_path: toolkin.reduce(lambda a, b: a + b, [1, 2])),
    ("zip_longest", lambda tmp_path: toolkin.Version("1.2") > toolkin.Version("1.10")),
], ids=["ZipFile-get_zip_files", "reduce", "zip_longest-Version"])
def test_bound_callables_are_read_when_called(monkeypatch, tmp_path, name, call):
    real, calls = getattr(toolkin, name), []

    def stand_in(*args, **kwargs):
        calls.append(args)
        return real(*args, **kwargs)
    monkeypatch.setattr(toolkin, name, stand_in)
    call(tmp_path)
    assert calls
