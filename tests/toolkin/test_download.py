"""Downloads: chunks, progress, failures and bodies cut short."""
import math
import os

import pytest
import requests

import toolkin
from support.webserver import Reply

MILLION = os.urandom(1000000)


def chunk_size(directory, length):
    size = os.statvfs(directory).f_bsize * 128
    if length and size > length / 50:
        size = max(1, int(length / 50))
    return size


@pytest.fixture
def site(web_server):
    return web_server({
        "/million": Reply(body=MILLION, content_type="application/zip"),
        "/million1": Reply(body=MILLION + b"!"),
        "/small": Reply(body=b"thirty bytes of a small body!!"),
        "/moved": Reply(302, headers={"Location": "/small"}),
    })


def test_download_reports_progress(site, tmp_path, capsys):
    calls = []
    assert toolkin.download(site.url("/million"), str(tmp_path), "a.zip",
                            lambda total, value: calls.append((total, value))) is True
    assert (tmp_path / "a.zip").read_bytes() == MILLION
    size = chunk_size(tmp_path, 1000000)
    count = math.ceil(1000000 / size)
    assert calls == [(1000000, size * k) for k in range(1, count + 1)]
    if os.statvfs(tmp_path).f_bsize == 4096:
        assert size == 20000 and count == 50
    assert capsys.readouterr().out == "\n"


def test_one_byte_more_takes_one_chunk_more(site, tmp_path):
    calls = []
    assert toolkin.download(site.url("/million1"), str(tmp_path), "b", progress=lambda t, v: calls.append(v))
    size = chunk_size(tmp_path, 1000001)
    assert calls[-1] == size * math.ceil(1000001 / size)
    assert (tmp_path / "b").stat().st_size == 1000001


def test_small_body_and_missing_directory(site, tmp_path, capsys):
    target = tmp_path / "new" / "deeper"
    calls = []
    assert toolkin.download(site.url("/small"), str(target), "s.txt",
                            lambda t, v: calls.append((t, v)), timeout=10) is True
    assert (target / "s.txt").read_bytes() == b"thirty bytes of a small body!!"
    assert calls[0] == (30, 1) and len(calls) == 30


def test_redirect_overwrite_and_no_progress(site, tmp_path, capsys):
    (tmp_path / "s").write_bytes(b"x" * 100)
    assert toolkin.download(url=site.url("/moved"), path=str(tmp_path), name="s") is True
    assert (tmp_path / "s").read_bytes() == b"thirty bytes of a small body!!"
    assert capsys.readouterr().out == ""


def test_failed_status_creates_nothing(site, tmp_path):
    calls = []
    target = tmp_path / "never"
    assert toolkin.download(site.url("/missing"), str(target), "f", calls.append) is False
    assert not target.exists() and calls == []


def test_no_content_length(raw_server, tmp_path):
    body = b"y" * 3000
    server = raw_server(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body)
    calls = []
    assert toolkin.download(server.url, str(tmp_path), "n", lambda t, v: calls.append((t, v)))
    assert (tmp_path / "n").read_bytes() == body
    assert calls == [(0, chunk_size(tmp_path, 0))]


def test_truncated_body_is_not_success(raw_server, tmp_path):
    server = raw_server(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"z" * 5000)
    with pytest.raises(requests.exceptions.RequestException) as info:
        toolkin.download(server.url, str(tmp_path), "t", timeout=10)
    assert "95000" in str(info.value)
    # No part of the file is left to pass for the whole.
    assert not (tmp_path / "t").exists()


def test_an_interrupted_download_leaves_no_file(site, tmp_path):
    def interrupt(total, value):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        toolkin.download(site.url("/million"), str(tmp_path), "cut", interrupt)
    assert os.listdir(tmp_path) == []


def test_a_failed_open_removes_nothing(site, tmp_path):
    (tmp_path / "taken" / "inner").mkdir(parents=True)
    with pytest.raises(IsADirectoryError):
        toolkin.download(site.url("/small"), str(tmp_path), "taken")
    assert (tmp_path / "taken" / "inner").is_dir()


def test_without_a_block_size_query(site, tmp_path, monkeypatch):
    monkeypatch.delattr(os, "statvfs")
    calls = []
    assert toolkin.download(site.url("/million"), str(tmp_path), "w", lambda t, v: calls.append(v))
    assert calls[0] == 20000


@pytest.mark.parametrize("length", [b"-5", b"many", b"3.5", b"+3000", b"0x10"])
def test_a_malformed_content_length_is_an_unknown_length(raw_server, tmp_path, capsys, length):
    body = b"z" * 3000
    server = raw_server(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + length
                        + b"\r\n\r\n" + body)
    calls = []
    assert toolkin.download(server.url, str(tmp_path), "m", lambda t, v: calls.append((t, v)))
    assert (tmp_path / "m").read_bytes() == body
    # One chunk of the default size, reported against an unknown total.
    assert calls == [(0, chunk_size(tmp_path, 0))]
