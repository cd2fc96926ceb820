"""A server object against a hub of the test's own: quota, versions, ping."""
import json

import pytest
from selenium.webdriver.remote.file_detector import LocalFileDetector

import errors
from support.servers import LocalHub as HubServer


def requests_to(hub, path):
    return [r for r in hub.requests if r[1] == path]


def test_fields_endpoint_and_repr():
    s = HubServer("http://127.0.0.1:1/", "chrome")
    assert (s.executor, s.browser_name, s.session_id) == ("http://127.0.0.1:1", "chrome", "")
    assert s.executor_url == "http://127.0.0.1:1/wd/hub"
    assert HubServer("http://h//", "chrome").executor == "http://h/"
    assert HubServer("http://h/wd/x", "chrome").executor_url == "http://h/wd/x"
    assert repr(s) == "localhub: http://127.0.0.1:1"
    secret = HubServer("https://me:s3cret@grid.example:4444/wd/hub", "chrome")
    assert repr(secret) == "localhub: https://me:***@grid.example:4444/wd/hub"
    assert secret.executor == "https://me:s3cret@grid.example:4444/wd/hub"
    with pytest.raises(IndexError):
        HubServer("", "chrome")


def test_session_id_file_detector_and_base_hooks():
    s = HubServer("http://h", "chrome")
    s.set_session_id("")
    s.set_session_id("first")
    s.set_session_id("second")
    assert s.session_id == "first"
    detector = s.get_file_detector()
    assert isinstance(detector, LocalFileDetector) and s.get_file_detector() is detector
    name, value = s.capability()
    assert name == "" and value == {} and s.capability()[1] is not value
    for call in (lambda: s.get_download_file("a.txt", "/tmp"),
                 lambda: s.get_size_download_file("a.txt")):
        with pytest.raises(FileNotFoundError) as caught:
            call()
        assert caught.value.args == ("a.txt",)
    assert s.download_files() == [] and s.get_links() == {}
    assert s.del_download_file("a.txt") is None and s.quit() is None


@pytest.mark.parametrize("status, quota", [
    ({"total": 10, "used": 3, "queued": 1, "pending": 2}, (10, 6)),
    ({"total": 4}, (4, 0)),
])
def test_quota_is_read_afresh(hub, status, quota):
    h = hub(status)
    s = HubServer(h.url, "chrome")
    assert s.quota == quota
    assert s.quota == quota
    assert len(requests_to(h, "/status")) == 2


@pytest.mark.parametrize("answer", [None, {}, b"<html>"])
def test_empty_status(hub, answer):
    h = hub(answer)
    with pytest.raises(errors.ServerError) as caught:
        HubServer(h.url + "/", "chrome").quota
    assert str(caught.value) == "Отсутствует информация о сервере " + h.url


def test_versions_in_order_and_remembered(hub):
    h = hub({"browsers": {"chrome": {"118.0": {}, "120.0": {}, "119.0": {}}, "firefox": {"1": {}}}})
    s = HubServer(h.url, "chrome")
    assert s.get_remote_versions() == ["118.0", "120.0", "119.0"]
    h.status = {"browsers": {"chrome": {"999": {}}}}
    assert s.get_remote_versions() == ["118.0", "120.0", "119.0"]
    assert len(requests_to(h, "/status")) == 1
    assert HubServer(h.url, "chrome").get_remote_versions() == ["999"]


@pytest.mark.parametrize("browsers", [{"chrome": {}, "firefox": {"1": {}}},
                                      {"opera": {"1": {}}, "firefox": {"1": {}}}])
def test_missing_browser_lists_the_offered_ones(hub, browsers):
    h = hub({"browsers": browsers})
    with pytest.raises(errors.ServerError) as caught:
        HubServer(h.url, "chrome").get_remote_versions()
    assert str(caught.value) == ("Браузер chrome недоступен на сервере " + h.url +
                                 "\n Доступные браузеры: " + ", ".join(browsers))


def test_status_without_browsers(hub):
    h = hub({"total": 3})
    s = HubServer(h.url, "chrome")
    with pytest.raises(errors.ServerError) as caught:
        s.get_remote_versions()
    assert str(caught.value) == "Отсутствует информация о браузерах на сервере " + h.url
    h.status = {"browsers": {"chrome": {"1.0": {}}}}
    assert s.get_remote_versions() == ["1.0"]  # a failure is not remembered


def test_server_version(hub):
    h = hub(ping={"version": "4.20.0"})
    s = HubServer(h.url, "chrome")
    assert s.server_version() == "4.20.0"
    assert s.server_version() == "4.20.0"
    assert len(requests_to(h, "/ping")) == 1
    h.ping = {"other": 1}
    with pytest.raises(errors.ServerError) as caught:
        HubServer(h.url, "chrome").server_version()
    assert str(caught.value) == "Отсутствует информация о сервере " + h.url


def test_unreachable_hub_raises_the_client_error():
    import requests
    from support.hub import free_port
    with pytest.raises(requests.RequestException):
        HubServer("http://127.0.0.1:%d" % free_port(), "chrome").quota


DEEP = b"[" * 100000 + b"]" * 100000


@pytest.mark.parametrize("answer", [
    [1, 2], "busy", 5, True, {"total": "ten"}, {"total": 10, "used": "3"}, {"total": True},
    {"total": float("nan")}, {"total": 10, "queued": float("inf")}, {"total": None}, DEEP,
    b'{"total": NaN}',
], ids=lambda a: type(a).__name__ + ("-deep" if a is DEEP else ""))
def test_a_status_of_the_wrong_shape_gives_no_quota(hub, answer):
    h = hub(answer)  # bytes are sent as they stand
    with pytest.raises(errors.ServerError) as caught:
        HubServer(h.url, "chrome").quota
    assert str(caught.value) == "Отсутствует информация о сервере " + h.url


@pytest.mark.parametrize("answer, message", [
    ([1], "Отсутствует информация о сервере "),
    ("text", "Отсутствует информация о сервере "),
    (DEEP, "Отсутствует информация о сервере "),
    ({"browsers": ["chrome"]}, "Отсутствует информация о браузерах на сервере "),
    ({"browsers": "chrome"}, "Отсутствует информация о браузерах на сервере "),
    ({"browsers": {"chrome": ["1.0"]}}, "Отсутствует информация о браузерах на сервере "),
])
def test_versions_of_the_wrong_shape(hub, answer, message):
    h = hub(answer)
    with pytest.raises(errors.ServerError) as caught:
        HubServer(h.url, "chrome").get_remote_versions()
    assert str(caught.value) == message + h.url


@pytest.mark.parametrize("ping", [["version"], "version", DEEP])
def test_a_ping_of_the_wrong_shape(hub, ping):
    h = hub(ping=ping)
    with pytest.raises(errors.ServerError) as caught:
        HubServer(h.url, "chrome").server_version()
    assert str(caught.value) == "Отсутствует информация о сервере " + h.url


@pytest.mark.parametrize("executor", ["http://me:SeCrEt@127.0.0.1:abc", "http://me:SeCrEt@[bad",
                                      "http://me:Se/Cr@127.0.0.1:abc"])
def test_a_malformed_hub_address_does_not_show_its_password(executor):
    import traceback
    with pytest.raises(Exception) as caught:
        HubServer(executor, "chrome").quota
    shown = "".join(traceback.format_exception(caught.value))
    assert "SeCrEt" not in shown and "Se/Cr" not in shown and "me:***@" in shown
