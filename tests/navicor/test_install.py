"""`install`: an archive served on 127.0.0.1 is downloaded with a progress
bar, checked, unpacked inside its folder only, and deleted."""
import hashlib
import io
import os
import stat
import subprocess
import tarfile
import threading
import time
import zipfile

import pytest

import errors
import navicor
from navicor import WebBrowser, install
from parameter import CONFIG
from support.webserver import Reply, answer

SCRIPT = b"#!/bin/sh\necho 'FakeBrowser 120.0.6099.109'\n"


def make_zip(members):
    """members: (name, bytes, mode) triples."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        for name, data, mode in members:
            info = zipfile.ZipInfo(name)
            info.external_attr = (stat.S_IFREG | mode) << 16
            zf.writestr(info, data)
    return buf.getvalue()


def make_tar(members, compression=""):
    """members: TarInfo objects with their data (or None)."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:" + compression) as tf:
        for info, data in members:
            if data is not None:
                info.size = len(data)
            tf.addfile(info, io.BytesIO(data) if data is not None else None)
    return buf.getvalue()


def tar_file(name, data=b"x", mode=0o644):
    info = tarfile.TarInfo(name)
    info.mode = mode
    return info, data


def tar_link(name, target, kind=tarfile.SYMTYPE):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = target
    return info, None


@pytest.fixture
def served(web_server):
    """Serves archives under /a/<name>; returns the URL."""
    server = web_server({})

    def serve(name, body, path=None):
        server.routes[path or "/a/" + name] = Reply(body=body, content_type="application/zip")
        return server.url(path or "/a/" + name)
    serve.server = server
    return serve


def archive_left(name):
    return os.path.exists(os.path.join(CONFIG.BROWSERS_DIR, name))


def test_zip_whole_with_progress_and_modes(served, tmp_path, capsys):
    url = served("Chrome-Linux64.ZIP", make_zip([("chrome-linux64/chrome", SCRIPT, 0o755),
                                                 ("chrome-linux64/data.txt", b"d" * 5000, 0o644)]))
    target = str(tmp_path / "inst" / "120")
    assert install(url, target) == target
    binary = os.path.join(target, "chrome-linux64", "chrome")
    assert os.stat(binary).st_mode & 0o777 == 0o755
    assert os.access(binary, os.X_OK)
    assert os.stat(os.path.join(target, "chrome-linux64", "data.txt")).st_mode & 0o777 == 0o644
    assert not archive_left("chrome-linux64.zip")
    out = capsys.readouterr().out
    assert "\n Загружаю: chrome-linux64.zip\n" in out
    assert "[ 100% ]" in out and "█" in out


@pytest.mark.parametrize("compression, suffix", [("", "tar"), ("gz", "tar.gz"),
                                                 ("bz2", "tar.bz2"), ("xz", "tar.xz")])
def test_tar_whole(served, tmp_path, compression, suffix):
    body = make_tar([tar_file("b/browser", SCRIPT, 0o755), tar_link("b/link", "browser")],
                    compression)
    url = served("firefox." + suffix, body)
    target = str(tmp_path / "t")
    install(url, target)
    assert os.access(os.path.join(target, "b", "browser"), os.X_OK)
    assert os.readlink(os.path.join(target, "b", "link")) == "browser"
    assert not archive_left("firefox." + suffix)


def test_mapped_members(served, tmp_path):
    url = served("m.zip", make_zip([("d/chrome", SCRIPT, 0o755), ("d/other", b"o", 0o644)]))
    dest = str(tmp_path / "chrome-bin")
    install(url, str(tmp_path / "z"), {"d/chrome": dest})
    assert (tmp_path / "chrome-bin").read_bytes() == SCRIPT and os.access(dest, os.X_OK)
    assert not os.path.exists(tmp_path / "z" / "d")
    with pytest.raises(FileExistsError) as caught:
        install(served("m2.zip", make_zip([("d/other", b"o", 0o644)])), str(tmp_path / "z"),
                {"d/chrome": dest})
    assert caught.value.args == ("d/chrome",)
    url = served("m.tar.gz", make_tar([tar_file("d/chrome", SCRIPT, 0o755),
                                       tar_file("d/keep")], "gz"))
    moved = str(tmp_path / "moved")
    install(url, str(tmp_path / "t"), {"d/chrome": moved, "d/keep": "d/keep"})
    assert os.access(moved, os.X_OK)
    assert os.path.isfile(tmp_path / "t" / "d" / "keep")


def test_relative_install_path(served, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert install(served("r.zip", make_zip([("f", b"1", 0o644)])), "rel/dir") == "rel/dir"
    assert (tmp_path / "rel" / "dir" / "f").read_bytes() == b"1"


def test_refusals_before_download(served, tmp_path):
    for url, path in [("", "x"), ("http://h/a.zip", "")]:
        with pytest.raises(errors.InstallError) as caught:
            install(url, path)
        assert str(caught.value) == "Отсутствует ссылка или путь установки"
    with pytest.raises(errors.InstallError) as caught:
        install("http://127.0.0.1:1/dir/", str(tmp_path))
    assert str(caught.value) == "Неверная ссылка http://127.0.0.1:1/dir/"
    missing = served.server.url("/a/none.zip")
    target = tmp_path / "never"
    with pytest.raises(errors.InstallError) as caught:
        install(missing, str(target))
    assert str(caught.value) == "Не удалось загрузить файл " + missing
    assert not target.exists()


def test_read_only_folder_in_a_tar_for_an_ordinary_user(served, tmp_path, venv_python):
    ro = tarfile.TarInfo("ro")
    ro.type, ro.mode = tarfile.DIRTYPE, 0o555
    url = served("ro.tar", make_tar([(ro, None), tar_file("ro/browser", SCRIPT, 0o755)]))
    target = tmp_path / "ro-inst"
    # Root writes into a read-only folder anyway; without that override it
    # meets the permissions an ordinary user does.
    user = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] if os.geteuid() == 0 else []
    done = subprocess.run(user + [str(venv_python), "-c",
                                  "import sys, navicor; navicor.install(*sys.argv[1:])",
                                  url, str(target)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert (target / "ro" / "browser").read_bytes() == SCRIPT
    assert os.stat(target / "ro").st_mode & 0o777 == 0o555


def test_the_name_comes_from_the_path_alone(served, tmp_path, capsys, monkeypatch):
    """Neither the user part nor a signed URL's token reaches the console or
    a file name; the query does not change the archive's kind."""
    url = served("chrome.zip", make_zip([("f", b"1", 0o644)]))
    url = url.replace("http://", "http://user:SeCrEt@") + "?dl=1&token=T0KEN"
    seen = []
    real = navicor.download
    monkeypatch.setattr(navicor, "download",
                        lambda u, p, n, *a: seen.append(n) or real(u, p, n, *a), raising=False)
    install(url, str(tmp_path / "q"))
    assert (tmp_path / "q" / "f").read_bytes() == b"1"
    out = capsys.readouterr().out
    assert " Загружаю: chrome.zip\n" in out
    assert "SeCrEt" not in out and "T0KEN" not in out
    assert seen == ["chrome.zip"] and not archive_left("chrome.zip")


@pytest.mark.parametrize("url", [
    "http://user:SeCrEt@127.0.0.1:1",
    "http://user:SeCrEt@127.0.0.1:1/?x=a.zip",
    "http://127.0.0.1:1/a/..",
    "http://127.0.0.1:1/a/.",
])
def test_a_url_without_a_file_name_is_refused(tmp_path, url):
    with pytest.raises(errors.InstallError) as caught:
        install(url, str(tmp_path / "never"))
    assert str(caught.value).startswith("Неверная ссылка ")
    assert "SeCrEt" not in str(caught.value)
    assert not (tmp_path / "never").exists()


@pytest.mark.parametrize("netloc", ["user:SeCrEt@127.0.0.1:abc", "user:SeCrEt@[bad",
                                    "user:SeCrEt@127.0.0.1:99999"])
def test_a_malformed_address_does_not_show_its_password(tmp_path, netloc):
    import traceback
    with pytest.raises(Exception) as caught:
        install("http://%s/a/b.zip" % netloc, str(tmp_path / "never"))
    shown = "".join(traceback.format_exception(caught.value))
    assert "user:***@" in shown
    assert "SeCrEt" not in shown


def test_no_length_draws_no_bar(served, tmp_path, capsys):
    body = make_zip([("f", b"1", 0o644)])

    def chunked(handler):
        answer(handler, Reply(body=body, content_type=None, sized=False,
                              headers={"Connection": "close"}))
        handler.close_connection = True
    served.server.routes["/a/nolen.zip"] = chunked
    install(served.server.url("/a/nolen.zip"), str(tmp_path / "n"))
    out = capsys.readouterr().out
    assert " Загружаю: nolen.zip" in out and "%" not in out


def test_nobody_but_the_owner_may_write_unpacked_members(served, tmp_path):
    folder = tarfile.TarInfo("open")
    folder.type, folder.mode = tarfile.DIRTYPE, 0o777
    tar = make_tar([(folder, None), tar_file("open/browser", SCRIPT, 0o777),
                    tar_file("open/data", b"d", 0o666)])
    install(served("open.tar", tar), str(tmp_path / "t"))
    install(served("open.zip", make_zip([("z/browser", SCRIPT, 0o777), ("z/data", b"d", 0o666)])),
            str(tmp_path / "z"))
    modes = {path: os.stat(tmp_path / path).st_mode & 0o7777
             for path in ("t/open", "t/open/browser", "t/open/data", "z/z/browser", "z/z/data")}
    assert modes == {"t/open": 0o755, "t/open/browser": 0o755, "t/open/data": 0o644,
                     "z/z/browser": 0o755, "z/z/data": 0o644}


def outside_members():
    return [
        ("dotdot", [tar_file("../evil")]),
        ("absolute", [tar_file("/tmp/evil-abs")]),
        ("symlink", [tar_link("etc", "/etc"), tar_file("etc/evil")]),
        ("relative-symlink", [tar_link("up", "../../..")]),
        ("hardlink", [tar_link("hard", "../evil", tarfile.LNKTYPE)]),
        ("link-chain", [tar_link("e", "."), tar_link("l", "e/..")]),
        # "b" is inside when it is made; "c" made after it turns it outward.
        ("link-chain-later", [tar_link("b", "c/.."), tar_link("c", ".")]),
        # "a" is a hard link to "b" while "b" cannot be resolved: it is made
        # as a link of its own; "b" is then replaced and "c" turns "a" outward.
        ("hardlink-made-a-link", [tar_link("b", "c/.."), tar_link("a", "b", tarfile.LNKTYPE),
                                  tar_link("b", "."), tar_link("c", ".")]),
        ("device", [(lambda i: (setattr(i, "type", tarfile.CHRTYPE), (i, None))[1])(
            tarfile.TarInfo("dev"))]),
    ]


@pytest.mark.parametrize("label, members", outside_members())
def test_tar_members_outside_are_refused(served, tmp_path, label, members):
    target = tmp_path / "deep" / "inside"
    with pytest.raises(errors.InstallError) as caught:
        install(served("%s.tar" % label, make_tar(members)), str(target))
    assert "выходит за каталог установки" in str(caught.value)
    assert os.listdir(tmp_path) == ["deep"] and os.listdir(tmp_path / "deep") == ["inside"]
    assert not os.path.exists("/tmp/evil-abs") and not os.path.exists("/etc/evil")
    assert not (tmp_path / "deep" / "evil").exists()
    real = os.path.realpath(target)
    for entry in os.listdir(target):
        assert os.path.realpath(target / entry).startswith(real), entry  # no link leads out


@pytest.mark.parametrize("name", ["../evil", "/tmp/evil-zip", "a/../../evil"])
def test_zip_members_outside_are_refused(served, tmp_path, name):
    target = tmp_path / "deep" / "inside"
    with pytest.raises(errors.InstallError):
        install(served("bad.zip", make_zip([("ok", b"1", 0o644), (name, b"x", 0o644)])),
                str(target))
    assert not (tmp_path / "deep" / "evil").exists() and not os.path.exists("/tmp/evil-zip")
    assert os.listdir(target) == []  # nothing is unpacked once one member is refused


def test_checksum(served, tmp_path):
    body = make_zip([("f", b"1", 0o644)])
    url = served("sum.zip", body)
    with pytest.raises(errors.InstallError) as caught:
        install(url, str(tmp_path / "bad"), sha256="0" * 64)
    assert "sum.zip" in str(caught.value)
    assert not archive_left("sum.zip") and not (tmp_path / "bad").exists()
    good = hashlib.sha256(body).hexdigest().upper()
    install(url, str(tmp_path / "good"), None, good)
    assert (tmp_path / "good" / "f").exists()


def test_installs_of_one_archive_are_serialised(served, tmp_path):
    body = make_zip([("f", b"1" * 100000, 0o644)])
    active = []
    peak = []

    def slow(handler):
        active.append(1)
        peak.append(len(active))
        time.sleep(0.3)
        answer(handler, Reply(body=body, content_type=None))
        active.pop()
    served.server.routes["/a/same.zip"] = slow
    url = served.server.url("/a/same.zip")
    errors_seen = []

    def run(n):
        try:
            install(url, str(tmp_path / str(n)))
        except Exception as e:  # noqa: BLE001 - reported below
            errors_seen.append(e)
    threads = [threading.Thread(target=run, args=(n,)) for n in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert errors_seen == [] and max(peak) == 1
    assert all((tmp_path / str(n) / "f").stat().st_size == 100000 for n in range(3))


def test_install_browser_through_an_extension_hook(served, unique_name, tmp_path):
    url = served("fake-browser.zip", make_zip([("fake/browser", SCRIPT, 0o755)]))
    name = unique_name("hooked")

    class Hooked(WebBrowser):
        browser_name = name
        user_local_path = ""

        @property
        def driver_path(self):
            raise NotImplementedError

        def installed_versions(self):
            return {}

        def available_versions(self):
            return ["119.0.1", "120.0.6099.109"]

        def linux_install_browser(self, install_path):
            return os.path.join(install(url, install_path), "fake", "browser")

    obj = Hooked()
    expected = os.path.join(CONFIG.BROWSERS_DIR, name, "120.0.6099.109", "fake", "browser")
    assert obj.version == "120.0.6099.109" and obj.binary_location == expected
    assert obj.install_browser() == expected  # remembered: not installed again
