"""A small HTTP server for tests, on 127.0.0.1 and a free port.

Routes map a path (query string removed) to a Reply, to a callable that
receives the request handler and answers itself (through `answer`), or to
bytes/str (a 200 with that body). With `directory`, other paths are served from files.
Every request is recorded in `requests` as (method, path, headers)."""
import http.server
import sys
import threading
from dataclasses import dataclass, field
from pathlib import Path
from urllib.parse import urlsplit


@dataclass
class Reply:
    status: int = 200
    body: bytes = b""
    headers: dict = field(default_factory=dict)
    content_type: str = "text/html; charset=utf-8"  # None: no Content-Type header
    sized: bool = True  # False: no Content-Length, the body ends with the connection


def answer(handler, reply, with_body=True):
    """Writes `reply` (a Reply, or bytes/str: a 200 with that body) as the
    answer of a request handler: status, headers, then the body unless
    `with_body` is false."""
    if isinstance(reply, str):
        reply = reply.encode()
    if isinstance(reply, bytes):
        reply = Reply(body=reply)
    handler.send_response(reply.status)
    headers = {}
    if reply.content_type is not None:
        headers["Content-Type"] = reply.content_type
    if reply.sized:
        headers["Content-Length"] = str(len(reply.body))
    headers.update(reply.headers)
    for name, value in headers.items():
        handler.send_header(name, value)
    handler.end_headers()
    if with_body:
        handler.wfile.write(reply.body)


class QuietServer(http.server.ThreadingHTTPServer):
    """The threading server of the test servers. A client that resets or
    leaves a connection (a browser closing its tab, a client given up on)
    is no fault of the server: it is kept quiet, where socketserver would
    print its traceback into the suite's output. Any other error is shown."""

    daemon_threads = True

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionResetError, ConnectionAbortedError,
                                          BrokenPipeError)):
            return
        super().handle_error(request, client_address)


class WebServer:
    def __init__(self, routes, directory=None):
        self.routes = dict(routes)
        self.directory = Path(directory) if directory else None
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _serve(self, with_body):
                path = urlsplit(self.path).path
                server.requests.append((self.command, self.path, dict(self.headers)))
                route = server.routes.get(path)
                if callable(route):
                    route(self)
                    return
                if route is None and server.directory is not None:
                    target = (server.directory / path.lstrip("/")).resolve()
                    if target.is_file() and server.directory.resolve() in target.parents:
                        route = Reply(body=target.read_bytes(), content_type=_type_of(target))
                if route is None:
                    route = Reply(404, b"not found", content_type="text/plain")
                answer(self, route, with_body)

            def do_GET(self):
                self._serve(True)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                self._serve(True)

            def do_HEAD(self):
                self._serve(False)

        self.httpd = QuietServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.base_url = "http://127.0.0.1:%d" % self.port
        # A short poll interval: stop() waits for the loop to see the request.
        self._thread = threading.Thread(target=self.httpd.serve_forever,
                                        kwargs={"poll_interval": 0.02}, daemon=True)
        self._thread.start()

    def url(self, path="/"):
        return self.base_url + path

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self._thread.join(5)


def _type_of(path):
    return {".html": "text/html; charset=utf-8", ".js": "application/javascript",
            ".css": "text/css", ".json": "application/json", ".png": "image/png",
            ".zip": "application/zip", ".txt": "text/plain"}.get(path.suffix,
                                                                  "application/octet-stream")
