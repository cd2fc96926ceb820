"""Zip helpers on archives the tests make."""
import zipfile

import pytest

import toolkin


@pytest.fixture
def archive(tmp_path):
    path = tmp_path / "a.zip"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("dir/", "")
        z.writestr("dir/file.txt", "content " * 1000)
        z.writestr("top.bin", b"\x00\x01")
    return str(path)


def test_get_zip_files(archive, tmp_path):
    assert toolkin.get_zip_files(archive) == ["dir/", "dir/file.txt", "top.bin"]
    empty = tmp_path / "empty.zip"
    zipfile.ZipFile(empty, "w").close()
    assert toolkin.get_zip_files(zip_archive=str(empty)) == []
    (tmp_path / "bad.zip").write_text("not a zip")
    with pytest.raises(zipfile.BadZipFile):
        toolkin.get_zip_files(str(tmp_path / "bad.zip"))
    with pytest.raises(FileNotFoundError):
        toolkin.get_zip_files(str(tmp_path / "missing.zip"))


def test_copy_to_zip(archive, tmp_path):
    target = tmp_path / "out.txt"
    target.write_text("old content that is longer than nothing " * 500)
    assert toolkin.copy_to_zip(archive, "dir/file.txt", str(target)) is None
    assert target.read_text() == "content " * 1000
    toolkin.copy_to_zip(zip_archive=archive, file_name="top.bin", path=str(target))
    assert target.read_bytes() == b"\x00\x01"


def test_copy_to_zip_failures(archive, tmp_path):
    target = tmp_path / "keep"
    target.write_text("keep")
    with pytest.raises(KeyError):
        toolkin.copy_to_zip(archive, "absent", str(target))
    assert target.read_text() == "keep"
    with pytest.raises(KeyError):
        toolkin.copy_to_zip(archive, "absent", str(tmp_path / "new"))
    assert not (tmp_path / "new").exists()
    with pytest.raises(FileNotFoundError):
        toolkin.copy_to_zip(archive, "top.bin", str(tmp_path / "no" / "dir" / "x"))
