"""Downloads awaited in the session's folder: path, MD5 digest and size,
locally and through a hub, and the refusals."""
import os
import time

import pytest

import errors
from support.location_site import FILE_BODY, FILE_MD5, session, settings, site  # noqa: F401


@pytest.fixture
def downloaded(session, site):
    session._driver.get(site.url("/"))
    session._browser_obj.del_download()
    session._driver.find_element("id", "dl").click()
    yield session
    session._browser_obj.del_download()


def test_a_downloaded_file(downloaded):
    s = downloaded
    path = s.get_download_file("report.bin", 15)
    assert path == os.path.join(s._browser_obj.download_dir, "report.bin")
    assert s.download_md5("report.bin", 15) == FILE_MD5
    assert s.download_size("report.bin", 15) == len(FILE_BODY)


def test_a_missing_file_fails_after_the_wait(session):
    start = time.monotonic()
    with pytest.raises(errors.Failed) as caught:
        session.get_download_file("nothing.bin", 0.5)
    assert time.monotonic() - start >= 0.5
    assert caught.value.args == ("Файл nothing.bin не найден",)
    with pytest.raises(errors.Failed):
        session.download_md5("nothing.bin", 0.3)


def test_an_empty_file_is_not_there(session):
    folder = session._browser_obj.download_dir
    open(os.path.join(folder, "empty.bin"), "wb").close()
    try:
        with pytest.raises(errors.Failed):
            session.download_size("empty.bin", 0.3)
    finally:
        session._browser_obj.del_download()


@pytest.mark.parametrize("name", ["../report.bin", "sub/report.bin", "/etc/passwd", "..", "", 5])
def test_only_a_bare_name_is_looked_up(session, name):
    outside = os.path.join(os.path.dirname(session._browser_obj.download_dir), "report.bin")
    with open(outside, "wb") as f:
        f.write(b"outside")
    try:
        for check in (session.get_download_file, session.download_md5, session.download_size):
            start = time.monotonic()
            with pytest.raises(errors.Failed) as caught:
                check(name, 5)
            assert time.monotonic() - start < 5
            assert caught.value.args == ("Файл %s не найден" % (name,),)
    finally:
        os.unlink(outside)


def test_downloads_off(session, settings):
    obj = session._browser_obj
    folder = obj._download_dir
    settings.DOWNLOAD_DIR = ""
    obj._download_dir = ""
    try:
        for check in (session.get_download_file, session.download_md5, session.download_size):
            with pytest.raises(errors.NothingError) as caught:
                check("report.bin")
            assert caught.value.args == ("Скачивание файлов отключено",)
    finally:
        obj._download_dir = folder


@pytest.mark.browser  # the hub's driver
def test_downloads_through_a_hub(chromium_extension, settings, hub, tmp_path):
    from browsers import Browser
    from support.hub import chromium_hub
    from support.servers import LocalHub

    h = chromium_hub(hub, settings)
    settings.THREADS = 1
    ready = {}

    class Files(LocalHub):
        """Serves the hub's downloads from a local folder."""

        def get_download_file(self, name, download_dir):
            if name not in ready:
                raise FileNotFoundError(name)
            path = os.path.join(download_dir, name)
            with open(path, "wb") as f:
                f.write(ready[name])
            return path

        def get_size_download_file(self, name):
            if name not in ready:
                raise FileNotFoundError(name)
            return len(ready[name])

    remote = Browser("chrome")
    try:
        obj = remote._browser_obj
        assert not obj.is_local_browser
        obj._server_object = Files(h.url, "chrome")
        with pytest.raises(errors.Failed) as caught:
            remote.download_size("hub.bin", 5)
        assert caught.value.args == ("Файл hub.bin не найден",)
        with pytest.raises(errors.Failed):
            remote.get_download_file("hub.bin", 0.3)
        ready["hub.bin"] = FILE_BODY
        assert remote.download_size("hub.bin") == len(FILE_BODY)
        assert remote.download_md5("hub.bin") == FILE_MD5
        with pytest.raises(errors.Failed):
            remote.download_size("../hub.bin")
    finally:
        remote.sync_close()
