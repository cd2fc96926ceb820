"""The Selenium Grid server extension: how it reads a Grid's status answers
(served by a test hub), and a remote session on a real Grid standalone."""
import json
import re
import subprocess
import textwrap
import time

import pytest

import errors
from support.chrome import browser_processes

PAGE = "<html><head><title>Через сетку</title></head><body>ok</body></html>"


def chromium_version():
    out = subprocess.run(["chromium", "--version"], capture_output=True, text=True).stdout
    return max(re.findall(r"([0-9.]+)", out))


def slot(browser="chrome", version=None, busy=False):
    stereotype = {"browserName": browser, "platformName": "linux"}
    if version:
        stereotype["browserVersion"] = version
    return {"id": {"hostId": "h", "id": "s"}, "stereotype": stereotype,
            "session": {"sessionId": "x"} if busy else None}


def node(slots, uri="http://127.0.0.1:5555", availability="UP"):
    return {"id": "n", "uri": uri, "availability": availability,
            "version": "4.20.0 (revision 866c76ca80)", "slots": slots}


def grid_answer(*nodes, ready=True):
    return {"value": {"ready": ready, "message": "", "nodes": list(nodes)}}


LOCAL = object()  # stands for the version of the chromium on this machine

# status answer, quota, offered versions for "chrome"
READINGS = [
    pytest.param(grid_answer(node([slot(), slot(busy=True), slot()])), (3, 1), [LOCAL],
                 id="standalone-here"),
    pytest.param(grid_answer(node([slot(), slot(busy=True)], uri="http://10.1.2.3:5555")),
                 (2, 1), ["latest"], id="node-elsewhere"),
    pytest.param(grid_answer(node([slot(version="120.0"), slot("firefox", busy=True)]),
                             node([slot(version="121.0", busy=True), slot(version="120.0")],
                                  uri="http://10.1.2.3:5555")),
                 (4, 2), ["120.0", "121.0"], id="versions-in-stereotypes"),
    pytest.param(grid_answer(node([slot(version="119.0")], availability="DOWN"),
                             node([slot(version="120.0"), slot(busy=True)],
                                  uri="http://10.1.2.3:5555")),
                 (2, 1), ["120.0", "latest"], id="node-down-not-counted"),
]


@pytest.mark.parametrize("answer, quota, versions", READINGS)
def test_reads_quota_and_versions(grid_extension, hub, answer, quota, versions):
    h = hub(answer)
    server = grid_extension.SeleniumGrid(h.url, "chrome")
    assert server.is_match()
    assert server.quota == quota
    expected = [chromium_version() if v is LOCAL else v for v in versions]
    assert server.get_remote_versions() == expected
    asked = len(h.requests)
    assert server.get_remote_versions() == expected and len(h.requests) == asked
    assert server.server_version() == "4.20.0 (revision 866c76ca80)"


@pytest.mark.parametrize("answer, matches", [
    (grid_answer(ready=False), True),
    ({"total": 2, "used": 0, "browsers": {"chrome": {"120.0": {}}}}, False),
    ({"value": {"ready": True}}, False),
    ({"value": {"ready": True, "nodes": {}}}, False),
    ({"value": "ready"}, False),
    ([1, 2], False),
    (None, False),
    (b"<html>not json</html>", False),
])
def test_is_match_only_for_a_grid(grid_extension, hub, answer, matches):
    assert grid_extension.SeleniumGrid(hub(answer).url, "chrome").is_match() is matches


def test_webdriver_path_in_the_address(grid_extension, hub):
    h = hub(grid_answer(node([slot()])))
    server = grid_extension.SeleniumGrid(h.url + "/wd/hub/", "chrome")
    assert server.executor_url == h.url + "/wd/hub"
    assert server.is_match() and server.quota == (1, 0)
    assert {path for _, path in h.requests} == {"/status"}


@pytest.mark.parametrize("answer, message", [
    ({"total": 1}, "Отсутствует информация о сервере %s"),
    (grid_answer(), "Отсутствует информация о браузерах на сервере %s"),
    (grid_answer(node([slot()], availability="DOWN")),
     "Отсутствует информация о браузерах на сервере %s"),
    (grid_answer(node([slot("firefox"), slot("MicrosoftEdge")])),
     "Браузер chrome недоступен на сервере %s\n Доступные браузеры: firefox, MicrosoftEdge"),
])
def test_version_errors_hide_the_password(grid_extension, hub, answer, message):
    h = hub(answer)
    address = h.url.replace("//", "//tester:s3cret@")
    server = grid_extension.SeleniumGrid(address, "chrome")
    with pytest.raises(errors.ServerError) as caught:
        server.get_remote_versions()
    assert str(caught.value) == message % address.replace("s3cret", "***")


def test_an_unreachable_hub_is_left_to_other_extensions(grid_extension):
    import requests
    from support.hub import free_port
    server = grid_extension.SeleniumGrid("http://tester:s3cret@127.0.0.1:%d" % free_port(), "chrome")
    assert server.is_match() is False
    with pytest.raises(requests.ConnectionError) as caught:
        server.quota
    assert "s3cret" not in str(caught.value)


def downloading(browser="chrome", offered=True):
    made = slot(browser)
    made["stereotype"]["se:downloadsEnabled"] = offered
    return made


@pytest.mark.parametrize("slots, download_dir, asked", [
    ([downloading()], "/tmp/d", ("se:downloadsEnabled", True)),
    ([slot(), downloading()], "/tmp/d", ("se:downloadsEnabled", True)),
    ([slot()], "/tmp/d", ("", {})),                      # the node keeps no downloads
    ([downloading(offered="true")], "/tmp/d", ("", {})),  # only a JSON true offers them
    ([downloading("firefox"), slot()], "/tmp/d", ("", {})),
    ([downloading()], "", ("", {})),                     # downloads off
])
def test_a_session_asks_the_grid_to_keep_its_downloads_where_offered(
        grid_extension, hub, config, slots, download_dir, asked):
    config.DOWNLOAD_DIR = download_dir
    server = grid_extension.SeleniumGrid(hub(grid_answer(node(slots))).url, "chrome")
    assert server.capability() == asked
    # Without the Grid keeping them there is nothing to read.
    if asked[0] == "":
        server.set_session_id("s1")
        assert server.download_files() == []
        with pytest.raises(FileNotFoundError):
            server.get_size_download_file("report.csv")


def test_empty_status_has_no_quota(grid_extension, hub):
    h = hub(None)
    with pytest.raises(errors.ServerError, match="^Отсутствует информация о сервере "):
        grid_extension.SeleniumGrid(h.url, "chrome").quota


SESSION = textwrap.dedent("""
    import importlib.util, json, sys, time
    home, url, page = sys.argv[1:4]
    for name in ("chromium", "grid"):
        spec = importlib.util.spec_from_file_location(name, home + "/extensions/" + name + ".py")
        module = importlib.util.module_from_spec(spec)
        sys.modules[name] = module
        spec.loader.exec_module(module)
    from hostrel import BaseServer
    from navicor import WebBrowser
    from parameter import CONFIG
    CONFIG.HEADLESS = True
    CONFIG.REMOTE_EXECUTOR = url
    CONFIG.THREADS = 2
    out = {"server": repr(BaseServer.get_server(url, "chrome"))}
    obj = WebBrowser.get_browser("chrome")
    out["quota"] = list(obj.server.quota)
    out["versions"] = obj.server.get_remote_versions()
    out["version"] = obj.version
    try:
        driver = obj.get_driver()
        driver.get(page)
        out["title"] = driver.title
        out["browser_version"] = driver.capabilities.get("browserVersion")
        out["busy"] = list(type(obj.server)(url, "chrome").quota)
        out["session"] = obj.server.session_id == driver.session_id
    finally:
        obj.sync_quit()
    # A requested version is one the Grid offers, or none.
    chromium = sys.modules["chromium"]
    chromium.Chrome.user_version = property(lambda self: out["version"])
    pinned = WebBrowser.get_browser("chrome")
    try:
        out["pinned"] = [pinned.version, pinned.get_driver().capabilities.get("browserVersion")]
    finally:
        pinned.sync_quit()
    chromium.Chrome.user_version = property(lambda self: "1.0")
    try:
        WebBrowser.get_browser("chrome")
    except Exception as e:
        out["refused"] = [type(e).__name__, str(e)]
    # The Grid frees the slot once the session has ended.
    deadline = time.monotonic() + 15
    while type(obj.server)(url, "chrome").quota[1] and time.monotonic() < deadline:
        time.sleep(0.1)
    out["after"] = list(type(obj.server)(url, "chrome").quota)
    print(json.dumps(out))
""")


def no_new_browsers(before, wait=15):
    deadline = time.monotonic() + wait
    while browser_processes() - before and time.monotonic() < deadline:
        time.sleep(0.1)
    return not browser_processes() - before


def test_remote_session_on_a_selenium_grid(no_leftover_browsers, selenium_grid, web_server,
                                           venv_python, tessaly_home):
    site = web_server({"/": PAGE})
    before = browser_processes()
    done = subprocess.run([str(venv_python), "-c", SESSION, str(tessaly_home), selenium_grid.url,
                           site.url("/")], capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr[-3000:] + selenium_grid.log()
    out = json.loads(done.stdout.strip().splitlines()[-1])
    slots = len(selenium_grid.status()["value"]["nodes"][0]["slots"])
    assert out["server"] == "seleniumgrid"
    assert out["quota"] == [slots, 0] and out["busy"] == [slots, 1] and out["after"] == [slots, 0]
    assert out["versions"] == [chromium_version()] == [out["version"]]
    assert out["title"] == "Через сетку" and out["session"]
    assert out["browser_version"] == out["version"]
    assert out["pinned"] == [out["version"]] * 2
    assert out["refused"] == ["BrowserVersionError", "На сервере отсутствует браузер chrome версии 1.0"
                              "\n Доступные версии: " + out["version"]]
    # The Grid ends the session's browser and driver at the quit.
    assert no_new_browsers(before), sorted(browser_processes() - before)


# A report that the page offers as a download, and a suite that checks it
# by size and by hash through the Grid, and one file that never comes.
REPORT = b"id;name\n" + b"".join(b"%d;item %d\n" % (i, i) for i in range(200))

DOWNLOAD_SUITE = """
from dsl import *

TEST['Скачивание через сетку'](
    URL('/'),
    CLICK('#report'),
    CHECK_DOWNLOAD('report.csv', %d, timeout=60),
    CHECK_DOWNLOAD('report.csv', '%s'),
)

TEST['Файла нет'](
    URL('/'),
    CHECK_DOWNLOAD('absent.csv', 1, timeout=1),
)
"""


def test_downloads_through_a_selenium_grid(downloads_grid, web_server, tessaly_home, tmp_path):
    import hashlib
    from support.private_install import Install
    from support.webserver import Reply
    site = web_server({
        "/": "<html><body><a id='report' href='/report.csv'>report</a></body></html>",
        "/report.csv": Reply(body=REPORT, content_type="text/csv",
                             headers={"Content-Disposition": "attachment; filename=report.csv"}),
    })
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "downloads.py").write_text(
        DOWNLOAD_SUITE % (len(REPORT), hashlib.md5(REPORT).hexdigest().upper()), encoding="utf-8")
    install = Install(tessaly_home, tmp_path / "inst")
    before = browser_processes()
    # The default incognito window is left out where the Grid keeps the
    # session's downloads: it would save none.
    proc = install.run(folder, "-P", "REMOTE_EXECUTOR=" + downloads_grid.url,
                       "-P", "BASE_URL=" + site.url(""), timeout=300)
    out = proc.plain
    assert proc.returncode == 1, out + proc.stderr + downloads_grid.log()
    assert re.search(r"Скачивание через сетку \(Chrome\)\s+PASSED", out), out
    assert re.search(r"Файла нет \(Chrome\)\s+(FAILED|FATAL)", out), out
    assert "Файл absent.csv не найден" in out
    # The copies checked here went into the run's own download folders,
    # which the run removed with its sessions.
    download = install.root / "browsers" / "download"
    assert not download.exists() or list(download.iterdir()) == []
    assert no_new_browsers(before), sorted(browser_processes() - before)


def test_the_grid_is_registered_only_for_the_tests_that_ask(grid_module):
    # A test that follows in this process asks the registered servers about
    # its executor address; a Grid left registered would be asked too.
    import hostrel
    assert "seleniumgrid" not in hostrel._SERVERS
    assert grid_module.SeleniumGrid.__name__ == "seleniumgrid"


def test_a_test_that_asks_has_the_grid_registered(grid_extension):
    import hostrel
    assert hostrel._SERVERS["seleniumgrid"] is grid_extension.SeleniumGrid
