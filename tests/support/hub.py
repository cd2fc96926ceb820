"""A small remote hub for tests, on 127.0.0.1 and a free port.

It answers "/status" and "/ping" with the JSON the test sets (`status`,
`ping`; None gives an empty 200 answer) and passes everything under
"/wd/hub" on to a local chromedriver started with `--url-base=/wd/hub` when
`start_driver()` was called. Requests are recorded in `requests` as
(method, path)."""
import http.client
import http.server
import json
import os
import shutil
import socket
import subprocess
import threading
import time
import urllib.request

from support.chrome import chromedriver_binary, own_temp_dir, temp_env
from support.webserver import QuietServer, Reply, answer


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Hub:
    def __init__(self, status=None, ping=None):
        self.status = status
        self.ping = ping
        self.requests = []
        self.driver_port = None
        self.driver = None
        hub = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self, status, body, content_type="application/json"):
                answer(self, Reply(status, body, content_type=content_type))

            def _handle(self):
                hub.requests.append((self.command, self.path))
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                if self.path.startswith("/wd/hub") and hub.driver_port:
                    self._forward(body)
                elif self.path in ("/status", "/ping"):
                    answer = hub.status if self.path == "/status" else hub.ping
                    if isinstance(answer, bytes):
                        self._answer(200, answer, "text/plain")
                    else:
                        self._answer(200, b"" if answer is None else json.dumps(answer).encode())
                else:
                    self._answer(404, b"{}")

            def _forward(self, body):
                conn = http.client.HTTPConnection("127.0.0.1", hub.driver_port, timeout=120)
                headers = {"Content-Type": self.headers.get("Content-Type", "application/json")}
                conn.request(self.command, self.path, body=body or None, headers=headers)
                reply = conn.getresponse()
                data = reply.read()
                conn.close()
                self._answer(reply.status, data,
                             reply.getheader("Content-Type", "application/json"))

            do_GET = do_POST = do_DELETE = _handle

        self.httpd = QuietServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        # A short poll interval: stop() waits for the loop to see the request.
        self._thread = threading.Thread(target=self.httpd.serve_forever,
                                        kwargs={"poll_interval": 0.02}, daemon=True)
        self._thread.start()

    def start_driver(self):
        """chromedriver behind "/wd/hub"."""
        self.driver_port = free_port()
        self._temp = own_temp_dir()
        self.driver = subprocess.Popen(
            [chromedriver_binary(), "--port=%d" % self.driver_port, "--url-base=/wd/hub"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=temp_env(self._temp))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                urllib.request.urlopen("http://127.0.0.1:%d/wd/hub/status" % self.driver_port,
                                       timeout=2).read()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("chromedriver did not start")

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        if self.driver:
            self.driver.terminate()
            self.driver.wait(10)
            shutil.rmtree(self._temp, ignore_errors=True)


def chromium_hub(start, settings):
    """A test hub (started by the `hub` fixture's `start`) that offers the
    local Chromium, with chromedriver behind it, set as the run's remote
    executor for headless sessions; the suites' server extension serves it."""
    import re
    import support.servers  # noqa: F401
    version = max(re.findall(r"([0-9.]+)", subprocess.run(
        ["chromium", "--version"], capture_output=True, text=True).stdout))
    made = start({"total": 2, "used": 0, "browsers": {"chrome": {version: {}}}},
                 ping={"version": "t"})
    made.start_driver()
    settings.HEADLESS = True
    settings.REMOTE_EXECUTOR = made.url
    return made
