"""The small site the command module's suites load: pages with titles, one
whose title arrives late, a slow page and a file served as a download."""
import hashlib
import time

from support.webserver import Reply, answer

FILE_BODY = bytes(range(256)) * 16
FILE_MD5 = hashlib.md5(FILE_BODY).hexdigest()

MAIN = """<html><head><title>Главная</title></head><body>
<p id="greeting">hello</p>
<div id="box" style="width: 120px; height: 40px; background: rgb(0, 0, 255)">box</div>
<a id="next" href="/next">next</a>
<a id="dl" href="/file.bin" download="report.bin">download</a>
</body></html>"""

PAGES = {
    "/": MAIN,
    "/next": "<html><head><title>Дальше</title></head><body>next</body></html>",
    "/third": "<html><head><title>Третья</title></head><body>third</body></html>",
    "/slash/": "<html><head><title>Slash</title></head><body></body></html>",
    # The title arrives a while after the page has loaded.
    "/late": "<html><head><title>Рано</title></head><body><script>"
             "setTimeout(function () { document.title = 'Поздно'; }, 400)</script></body></html>",
}


def slow(handler):
    time.sleep(3)
    answer(handler, Reply(body=b"<html><head><title>slow</title></head></html>",
                          content_type="text/html"))
