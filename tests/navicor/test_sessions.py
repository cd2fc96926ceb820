"""Real sessions through the default Chromium extension: headless Chromium on
pages served on 127.0.0.1, locally and through a test hub in front of
chromedriver; quitting leaves no folder and no process behind."""
import asyncio
import base64
import os
import re
import signal
import subprocess
import time

import pytest

import errors
from navicor import WebBrowser
from parameter import CONFIG
from support.servers import LocalHub  # noqa: F401 - registers the hub's server extension
from support.webserver import Reply, answer

PAGE = ("<html><head><title>Привет</title></head><body>"
        "<script>console.log('hello from the page')</script>"
        "<a id='dl' href='/file.txt' download='report.txt'>file</a></body></html>")


@pytest.fixture
def extension(chromium_extension):
    return chromium_extension


@pytest.fixture
def headless(config, extension):
    config.HEADLESS = True
    return config


def chromium_version():
    out = subprocess.run(["chromium", "--version"], capture_output=True, text=True).stdout
    return max(re.findall(r"([0-9.]+)", out))


@pytest.fixture
def site(web_server):
    return web_server({"/": PAGE, "/file.txt": Reply(body=b"a,b\n1,2\n",
                                                     content_type="text/plain")})


def test_local_session(no_leftover_browsers, headless, site):
    obj = WebBrowser.get_browser("chrome")
    assert obj.version == chromium_version()
    assert os.path.realpath(obj.binary_location) == os.path.realpath("/usr/bin/chromium")
    assert obj.make_service().path == obj.driver_path
    driver = obj.get_driver()
    assert obj.get_driver() is driver and obj.session_id == driver.session_id
    driver.get(site.url("/"))
    assert driver.title == "Привет"
    logs = obj.get_logs()
    assert any("hello from the page" in entry["message"] for entry in logs.get("browser", []))
    assert obj.get_links() == {}
    folders = obj.download_dir, obj.cache_dir
    assert all(map(os.path.isdir, folders))
    asyncio.run(obj.quit())
    assert obj._driver is None and not any(map(os.path.exists, folders))


def test_download_lands_in_the_session_folder(no_leftover_browsers, headless, site):
    obj = WebBrowser.get_browser("chrome")
    try:
        driver = obj.get_driver()
        driver.get(site.url("/"))
        driver.find_element("id", "dl").click()
        deadline = time.monotonic() + 15
        while True:
            try:
                path = obj.get_download_file("report.txt")
                break
            except FileNotFoundError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        assert path == os.path.join(obj.download_dir, "report.txt")
        assert open(path).read() == "a,b\n1,2\n"
        obj.del_download()
        assert os.listdir(obj.download_dir) == []
    finally:
        obj.sync_quit()


def test_remote_session_through_the_test_hub(no_leftover_browsers, headless, hub, site):
    h = hub({"total": 2, "used": 0, "browsers": {"chrome": {chromium_version(): {}}}},
            ping={"version": "test"})
    h.start_driver()
    headless.REMOTE_EXECUTOR = h.url
    headless.THREADS = 2
    obj = WebBrowser.get_browser("chrome")
    try:
        assert not obj.is_local_browser and obj.server.executor == h.url
        assert obj.version == chromium_version() and obj.binary_location == ""
        assert obj.cache_dir == ""
        driver = obj.get_driver()
        assert obj.server.session_id == driver.session_id == obj.session_id
        assert driver.file_detector is obj.server.get_file_detector()
        driver.get(site.url("/"))
        assert driver.title == "Привет"
        assert any(path.startswith("/wd/hub/session") for _, path in h.requests)
    finally:
        obj.sync_quit()
    assert obj._driver is None
    headless.THREADS = 3
    with pytest.raises(errors.ServerError):
        WebBrowser.get_browser("chrome")


SECRET = "p@ss:w/rd?#%"


def basic_auth_site(web_server, password=SECRET):
    seen = []
    expected = base64.b64encode(("tester:" + password).encode()).decode()

    def secure(handler):
        header = handler.headers.get("Authorization", "")
        seen.append(base64.b64decode(header[6:]).decode() if header.startswith("Basic ") else "")
        if header == "Basic " + expected:
            answer(handler, Reply(body=b"<html><head><title>inside</title></head><body>ok</body>"
                                       b"</html>", content_type="text/html"))
        else:
            answer(handler, Reply(401, b"no", {"WWW-Authenticate": 'Basic realm="test"'},
                                  content_type=None))
    server = web_server({"/secure/page": secure})
    return server, seen


def test_login_and_logout(no_leftover_browsers, headless, web_server):
    server, seen = basic_auth_site(web_server)
    headless.AUTH_METHOD = "BASE"
    headless.AUTH_URL = server.url("/secure/page")
    headless.AUTH_USER = "tester"
    headless.AUTH_PASSWD = SECRET
    obj = WebBrowser.get_browser("chrome")
    try:
        obj.get_driver()
        obj.login()
        assert obj._driver.title == "inside"
        assert "tester:" + SECRET in seen
        assert SECRET not in obj._driver.current_url
        obj.logout()  # the wrong password is refused by the site; no error
        assert "tester:" + SECRET + "loguot" in seen
    finally:
        obj.sync_quit()


def test_login_errors_hide_the_password(config, extension, unique_name):
    class Failing:
        def get(self, url):
            from selenium.common.exceptions import WebDriverException
            raise WebDriverException("cannot open " + url)

    config.AUTH_METHOD = "DIGEST"
    config.AUTH_URL = "https://site.example:8443/app?x=1"
    config.AUTH_USER = "tester"
    config.AUTH_PASSWD = "s3cret"
    obj = WebBrowser.get_browser("chrome")
    obj._driver = Failing()
    with pytest.raises(Exception) as caught:
        obj.login()
    assert "s3cret" not in str(caught.value) and "tester:***@site.example:8443" in str(caught.value)
    obj.logout()  # ignored
    obj._driver = None


def test_a_failed_remote_start_leaves_no_session(no_leftover_browsers, headless, hub):
    h = hub({"total": 1, "browsers": {"chrome": {chromium_version(): {}}}})
    h.start_driver()
    headless.REMOTE_EXECUTOR = h.url
    obj = WebBrowser.get_browser("chrome")

    class Refusing(type(obj.server)):
        def set_session_id(self, session_id):
            raise RuntimeError("refused")

    obj._server_object = Refusing(h.url, "chrome")
    with pytest.raises(RuntimeError):
        obj.get_driver()
    assert obj._driver is None
    assert any(method == "DELETE" for method, _ in h.requests)  # the hub session was ended


class _BrowsersIn:
    """CONFIG as the extension reads it, with a browsers folder of the test's
    own: the install's folder is shared by the runs of tests beside it, which
    would take a browser put there for theirs."""

    def __init__(self, folder):
        self._folder = str(folder)

    def __getattr__(self, name):
        return self._folder if name == "BROWSERS_DIR" else getattr(CONFIG, name)


def test_installed_chromium_under_the_browsers_folder_is_found(extension, tmp_path, monkeypatch):
    import shutil
    monkeypatch.setattr(extension, "CONFIG", _BrowsersIn(tmp_path))
    folder = os.path.join(str(tmp_path), "chrome", "999.0.1")
    program = os.path.join(folder, "chrome-linux64", "chrome")
    os.makedirs(os.path.dirname(program))
    with open(program, "w") as f:
        f.write("#!/bin/sh\necho 'Chromium 999.0.1'\n")
    os.chmod(program, 0o755)
    obj = WebBrowser.get_browser("chrome")
    assert obj.installed_versions()[chromium_version()] == shutil.which("chromium")
    assert (obj.version, obj.binary_location) == ("999.0.1", program)


# A stand-in for chromedriver: it listens on its --port only after a pause (or
# never, and ends at once or keeps silent), and ends a pause after /shutdown.
FAKE_DRIVER = '''#!/usr/bin/python3.11
import http.server, os, sys, threading, time
port = int([a for a in sys.argv if a.startswith("--port=")][0].split("=")[1])
if "%(mode)s" == "dies":
    sys.exit(3)
if "%(mode)s" == "silent":
    time.sleep(600)
time.sleep(0.3)

def end():
    time.sleep(0.3)
    os._exit(0)

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.end_headers()
        if self.path == "/shutdown":
            threading.Thread(target=end).start()

    def log_message(self, *args):
        pass

http.server.HTTPServer(("127.0.0.1", port), Handler).serve_forever()
'''


def fake_driver(tmp_path, mode):
    path = tmp_path / ("driver-" + mode)
    path.write_text(FAKE_DRIVER % {"mode": mode})
    path.chmod(0o755)
    return str(path)


def no_client_pause(seconds):
    raise AssertionError("the client's own wait pauses %s s" % seconds)


def test_the_session_driver_is_used_as_soon_as_it_listens_and_left_once_it_ends(extension, headless, tmp_path,
                                                          monkeypatch):
    from selenium.webdriver.common import service as client_service
    obj = WebBrowser.get_browser("chrome")
    made = extension._SessionService(obj, fake_driver(tmp_path, "listens"))
    # The client's start looks every half second, its stop every second; the
    # session's look often.
    monkeypatch.setattr(client_service, "sleep", no_client_pause)
    made.start()
    try:
        assert made.is_connectable() and made.process.poll() is None
        # It runs in its session folder and names it as its temporary one.
        assert os.readlink("/proc/%d/cwd" % made.process.pid) == os.path.realpath(obj.temp_dir)
        assert made.env["TMPDIR"] == "."
    finally:
        made.stop()
        obj._remove_temp_dir()
    assert made.process.poll() is not None


def test_a_session_driver_that_ends_at_once_is_an_error(extension, headless, tmp_path,
                                                        monkeypatch):
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.common import service as client_service
    obj = WebBrowser.get_browser("chrome")
    made = extension._SessionService(obj, fake_driver(tmp_path, "dies"))
    monkeypatch.setattr(client_service, "sleep", no_client_pause)
    try:
        with pytest.raises(WebDriverException, match="unexpectedly exited. Status code was: 3"):
            made.start()
    finally:
        obj._remove_temp_dir()


def test_a_stopped_worker_waits_no_longer_for_its_driver(extension, headless, tmp_path,
                                                         monkeypatch):
    from selenium.common.exceptions import WebDriverException
    from support.stopped_worker import StoppableWorker
    obj = WebBrowser.get_browser("chrome")
    made = extension._SessionService(obj, fake_driver(tmp_path, "silent"))
    # Far past the test's own patience: only the stop ends the wait in time.
    monkeypatch.setattr(extension._SessionService, "WAIT", 600.0)
    worker = StoppableWorker(made.start)
    worker.start()
    worker.stop_when(lambda: getattr(made, "process", None) is not None)
    worker.join(60)
    try:
        assert not worker.is_alive(), "the wait for the driver went on after the stop"
        assert isinstance(worker.raised, WebDriverException), worker.raised
        # The driver given up on is ended with it.
        assert made.process.poll() is not None
    finally:
        if made.process.poll() is None:
            os.killpg(made.process.pid, signal.SIGKILL)
        made.process.wait()
        worker.join(30)
        obj._remove_temp_dir()
