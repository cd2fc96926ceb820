"""COUNT and ALL over lists of 10, 100 and 1,000 elements on a real headless
Chromium page, for a CSS selector, a text::, a link:: and a composite
selector, against the WebDriver client's own find_elements of the same
elements in the same session: one evaluation of each (the search, the state
probe of every match and, for ALL, the read of every match) and its ratio
to the bare search. Chromium needs a short TMPDIR."""
import importlib.util
import http.server
import threading
from pathlib import Path

import _bench
import browsers
import dsl
import parameter
from selenium.webdriver.common.by import By

SIZES = (10, 100, 1000)


def page(n):
    items = "".join("<li>item %d</li>" % i for i in range(n))
    same = "<li>same</li>" * n
    links = "<a href='#'>same link</a> " * n
    return ("<html><body><ul id='list'>%s</ul><ol id='same'>%s</ol><p>%s</p></body></html>"
            % (items, same, links)).encode()


# Each selector form measured, with the client's own search of the same
# elements.
FORMS = (
    ("css::#list li", (By.CSS_SELECTOR, "#list li")),
    ("text::same", (By.XPATH, "//*[normalize-space(text()) = normalize-space('same')]")),
    ("link::same link", (By.LINK_TEXT, "same link")),
    (("css::#list", "li"), (By.CSS_SELECTOR, "#list li")),
)


class Site:
    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                size = self.path.strip("/")
                if not size.isdigit():
                    self.send_error(404)
                    return
                body = page(int(size))
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def load_chrome():
    path = Path(_bench.HOME) / "extensions" / "chromium.py"
    spec = importlib.util.spec_from_file_location("chromium", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)


def measure(session, selector, locator, n):
    count, every = dsl.COUNT(selector), dsl.ALL(selector)

    def bare():
        return session._driver.find_elements(*locator)

    def count_once():
        count(session)
        assert count.get_data() == n

    def all_once():
        every(session)
        assert len(every.get_data()) == n

    t_count, t_bare = _bench.best_pair(count_once, bare, rounds=3)
    t_all, t_bare_all = _bench.best_pair(all_once, bare, rounds=3)
    shown = selector if isinstance(selector, str) else "[%s]" % ", ".join(selector)
    return [("COUNT %s, %d" % (shown, n), t_count, t_bare),
            ("ALL %s, %d" % (shown, n), t_all, t_bare_all)]


def main():
    load_chrome()
    parameter.CONFIG.HEADLESS = True
    site = Site()
    session = browsers.Browser("chrome")
    try:
        rows = []
        for n in SIZES:
            session._driver.get(site.base + str(n))
            for selector, locator in FORMS:
                rows.extend(measure(session, selector, locator, n))
        print("COUNT and ALL against the client's find_elements of the same selector")
        print("  %-40s %12s %12s %8s" % ("", "tessaly", "find", "ratio"))
        for label, ours, theirs in rows:
            print("  %-40s %12s %12s %7.2fx" % (label, _bench.fmt(ours), _bench.fmt(theirs),
                                               ours / theirs))
    finally:
        session.sync_close()
        site.stop()


if __name__ == "__main__":
    main()
