"""toolkin reads its own names through the module object its initialisation
was given: a second module object made from the same library reads its own."""
import importlib.util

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
