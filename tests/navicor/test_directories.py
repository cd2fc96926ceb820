"""The session's download, cache and profile folders, and its downloads."""
import os

import pytest

import errors
import navicor
from navicor import WebBrowser
from parameter import CONFIG


@pytest.fixture
def make(unique_name, tmp_path):
    """A constructed object of a small local extension; `local=False` makes
    it answer as a remote session would."""
    binary = tmp_path / "browser"
    binary.write_text("")

    def build(local=True, server=None):
        name = unique_name("dirs")
        ns = {"browser_name": name, "user_local_path": "",
              "installed_versions": lambda self: {"1.0": str(binary)},
              "driver_path": property(lambda self: (_ for _ in ()).throw(NotImplementedError))}
        obj = type(WebBrowser)(name, (WebBrowser,), ns)()
        if not local:
            type(obj).is_local_browser = False
            obj._server_object = server
        return obj
    return build


def test_download_and_cache_folders(make):
    obj = make()
    download = obj.download_dir
    assert download == os.path.join(CONFIG.DOWNLOAD_DIR, obj.uuid) and os.path.isdir(download)
    assert obj.download_dir == download
    assert obj.cache_dir == os.path.join(CONFIG.CACHE_DIR, obj.uuid)
    assert os.path.isdir(obj.cache_dir)
    assert obj.profile_dir == ""  # no user profile by default
    obj.sync_quit()
    assert not os.path.exists(download) and not os.path.exists(obj.cache_dir)


def test_folders_switched_off(make, config, tmp_path):
    config.DOWNLOAD_DIR = ""
    config.CACHE_DIR = ""
    obj = make()
    assert obj.download_dir == "" and obj.cache_dir == ""
    obj.del_download()  # nothing to delete
    config.DOWNLOAD_DIR = str(tmp_path / "dl")
    assert obj.download_dir == os.path.join(str(tmp_path / "dl"), obj.uuid)  # tried again


def test_profile_folder(make, config):
    config.USER_PROFILE = True
    obj = make()
    expected = os.path.join(CONFIG.BROWSERS_DIR, "profile", obj.browser_name, "1.0")
    assert obj.profile_dir == expected and os.path.isdir(expected)
    obj.sync_quit()
    assert os.path.isdir(expected)  # shared by sessions, never removed


def test_remote_session_has_a_local_download_folder_only(make, config):
    config.USER_PROFILE = True
    obj = make(local=False)
    assert obj.cache_dir == "" and obj.profile_dir == ""
    assert os.path.isdir(obj.download_dir)


def test_folder_without_permission(make, monkeypatch):
    def refuse(path):
        raise PermissionError(path)
    obj = make()
    monkeypatch.setattr(navicor, "rMkDir", refuse)
    with pytest.raises(errors.BrowserError) as caught:
        obj.download_dir
    assert str(caught.value) == ("Невозможно создать каталог " +
                                 os.path.join(CONFIG.DOWNLOAD_DIR, obj.uuid))
    monkeypatch.undo()
    assert os.path.isdir(obj.download_dir)


def test_local_download_files(make):
    obj = make()
    folder = obj.download_dir
    with open(os.path.join(folder, "report.csv"), "w") as f:
        f.write("a,b\n")
    open(os.path.join(folder, "empty.txt"), "w").close()
    os.mkdir(os.path.join(folder, "sub.d"))
    assert obj.get_download_file("report.csv") == os.path.join(folder, "report.csv")
    for name in ("empty.txt", "sub.d", "missing.txt", "../report.csv", "/etc/passwd", "..", "",
                 "report.csv\0x"):
        with pytest.raises(FileNotFoundError) as caught:
            obj.get_download_file(name)
        assert caught.value.args == (name,)
    os.rmdir(os.path.join(folder, "sub.d"))
    obj.vacuum()
    assert os.path.isdir(folder) and os.listdir(folder) == []


class RemoteDownloads:
    def __init__(self):
        self.deleted = []

    def download_files(self):
        return ["a.txt", "b.txt"]

    def del_download_file(self, name):
        self.deleted.append(name)

    def get_download_file(self, name, download_dir):
        return os.path.join(download_dir, name)


def test_remote_download_files(make):
    server = RemoteDownloads()
    obj = make(local=False, server=server)
    assert obj.get_download_file("a.txt") == os.path.join(obj.download_dir, "a.txt")
    obj.del_download()
    assert server.deleted == ["a.txt", "b.txt"]
    obj._server_object = None
    with pytest.raises(FileNotFoundError):
        obj.get_download_file("a.txt")
