"""A local site for the element-location, window, frame, cleaning and
download suites of `browsers`, and a real headless session on it.

The main page holds lists of items, a shadow root, nested frames, hidden and
disabled elements, elements that appear or disappear 0.5 s after the load,
a text with an apostrophe and a download link."""
import contextlib
import hashlib

import pytest

from support.config_items import settings  # noqa: F401
from support.markers import starts_browser
from support.processes import describe, process_tree, running, still_running  # noqa: F401
from support.webserver import Reply, WebServer

MAIN = """<html><head><title>Locate</title></head><body>
<div id="main" class="box">
  <input id="q" name="q" type="text" placeholder="Search here" value="abc">
  <a id="home" href="/next">Go home now</a>
  <p class="note">Don't save</p>
  <span id="unique">Unique words here</span>
  <button id="save">Save</button>
  <button id="off" disabled>Off</button>
  <textarea id="area">  typed text  </textarea>
  <div id="plain">plain text</div>
</div>
<ul id="first"><li class="item">one</li><li class="item">two</li><li class="item">three</li></ul>
<ul id="second"><li class="item">four</li></ul>
<ol id="later"></ol>
<div class="outer-box"><div class="inner-box"><b class="mark">marked</b></div></div>
<div id="hidden" style="display:none">hidden text</div>
<div id="leaving">leaving soon</div>
<div id="host"></div>
<select id="sel"><option id="opt-a" value="a" selected>A</option><option id="opt-b" value="b">B</option></select>
<a id="dl" href="/file.bin" download="report.bin">download</a>
<div id="box" style="position:absolute; left:8px; top:600px; width:50px; height:30px"></div>
<iframe id="outer" src="/outer"></iframe>
<script>
  var root = document.getElementById('host').attachShadow({mode: 'open'});
  root.innerHTML = "<div id='inner' class='shadowed'><span class='deep'>deep</span></div>";
  setTimeout(function () {
    var late = document.createElement('div');
    late.id = 'late';
    late.textContent = 'Late arrival';
    document.body.appendChild(late);
    var li = document.createElement('li');
    li.className = 'late';
    li.innerHTML = '<b>late bold</b>';
    document.getElementById('later').appendChild(li);
    document.getElementById('leaving').remove();
  }, 500);
</script>
</body></html>"""

OUTER = """<html><body><p id="in-outer">outer</p>
<iframe id="inner-frame" src="/inner"></iframe></body></html>"""
INNER = """<html><body><p id="in-inner">inner</p></body></html>"""
NEXT = """<html><head><title>Next</title></head><body><p id="next">next page</p></body></html>"""

FILE_BODY = bytes(range(256)) * 64
FILE_MD5 = hashlib.md5(FILE_BODY).hexdigest()


def routes():
    return {
        "/": MAIN,
        "/outer": OUTER,
        "/inner": INNER,
        "/next": NEXT,
        "/file.bin": Reply(body=FILE_BODY, content_type="application/octet-stream",
                           headers={"Content-Disposition": "attachment; filename=report.bin"}),
    }


@pytest.fixture(scope="module")
def site():
    server = WebServer(routes())
    yield server
    server.stop()


def session_processes(browser):
    """The driver process of the session and every process below it."""
    return process_tree(browser._driver.service.process.pid)


@contextlib.contextmanager
def headless_session():
    """One real `Browser` on headless Chromium; no process of its browser or
    driver may outlive it."""
    from browsers import Browser
    from parameter import CONFIG
    headless = CONFIG.HEADLESS
    CONFIG.HEADLESS = True
    browser = Browser("chrome")
    try:
        yield browser
    finally:
        pids = session_processes(browser)
        browser.sync_close()
        CONFIG.HEADLESS = headless
        left = still_running(pids)
        assert not left, "browser or driver processes left behind: %s" % describe(left)


@pytest.fixture(scope="module")
@starts_browser
def session(chromium_extension):
    """The session for a whole test module."""
    with headless_session() as browser:
        yield browser


@pytest.fixture
def page(session, site):
    """The session on a freshly loaded main page (the timers start again)."""
    session.frame()
    session._driver.get(site.url("/"))
    return session


def page_loader(session, site, settings, wait=2.0):
    """A function that loads a path of the site into the session (in its top
    document), with short waits for the commands run on it."""
    settings.WAIT_TIMEOUT = wait
    settings.WAIT_FREQUENCY = 0.05

    def go(path):
        session.frame()
        session._driver.get(site.url(path))
        return session
    return go


def text_of(element):
    return element.get_attribute("textContent").strip()
