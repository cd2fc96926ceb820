"""What COUNT, ONE, ALL, ANY and the other commands read and count on a real
page in headless Chromium, run as the engine runs them: disabled elements,
a hidden element at the end of a shadow path, the matches inside the frames
of a frame pointer, the last step of a composite of any number of steps, and
a selector the browser cannot parse."""
import re
import subprocess

import pytest

from dsl import ALL, ANY, ASSERT, CLICK, COUNT, DATA, FP, HOVER, JS, NOT, ONE, SP
from support.location_site import session, settings  # noqa: F401
from support.private_install import plain
from support.run_output import summary
from support.webserver import WebServer

MAIN = """<html><head><title>Reads</title></head><body>
<pre id="log"></pre>
<div id="pair"><button id="ok">ok</button><button id="no" disabled>no</button></div>
<input id="d" disabled value="dv">
<form name="disable"><input disabled value="fv"></form>
<x-a></x-a>
<div id="box"><p>x</p><div class="wrap"></div></div>
<a href="#one">one</a><a href="#two">two</a>
<iframe id="f" src="/items"></iframe>
<script>
document.addEventListener('click', function (e) {
  document.getElementById('log').textContent += 'click:' + (e.target.id || '?') + '\\n';
});
customElements.define('x-a', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML =
      '<div class="hid" style="display:none">inner hidden</div><button class="b" disabled>off</button>';
  }
});
</script></body></html>"""

ITEMS = """<html><body><ul><li class="i">a</li><li class="i">b</li><li class="i">c</li></ul>
<iframe id="inner" srcdoc="<p class='deep'>deep one</p><p class='deep'>deep two</p>"></iframe>
</body></html>"""

# Adds #late inside #box's wrapper 0.8 s after it is run.
LATER = ("setTimeout(function () { var s = document.createElement('span'); s.id = 'late';"
         " s.textContent = 'late'; document.querySelector('#box .wrap').appendChild(s); }, 800)")


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": MAIN, "/items": ITEMS})
    yield server
    server.stop()


@pytest.fixture
def page(session, site, settings):  # noqa: F811
    # A wait far longer than the bounds below: a check that rides out its
    # wait is told from one that holds at once.
    settings.WAIT_TIMEOUT = 20.0
    settings.WAIT_FREQUENCY = 0.05
    session.frame()
    session._driver.get(site.url("/"))
    return session


def in_top_document(page):
    return page.get_driver().execute_script("return window === window.top")


def passes_at_once(record, command, page):
    r = record(command, page)
    assert (r.status, r.message) == ("PASSED", "")
    assert r.time < 10
    return r


# Disabled elements are read and counted as ONE reads them, at once.
DISABLED = [
    ("ALL", lambda: ASSERT(ALL("css::#pair button", "tagName") == "BUTTON")),
    ("ALL values", lambda: ASSERT(ALL("css::#pair button") == ["ok", "no"])),
    ("ANY", lambda: ASSERT(ANY("css::#pair button", "tagName") == "BUTTON")),
    ("ALL composite", lambda: ASSERT(ALL(["css::form[name=disable]", "css::input"]) == "fv")),
    ("ANY of a shadow path", lambda: ASSERT(ANY(SP("css::x-a", "css::button")) == "off")),
    ("COUNT", lambda: ASSERT(COUNT("#d", displayed=False) == 1)),
    ("COUNT shown", lambda: ASSERT(COUNT("css::#pair button") == 2)),
    ("COUNT composite", lambda: ASSERT(COUNT(["css::form[name=disable]", "css::input"],
                                             displayed=False) == 1)),
    ("ONE", lambda: ASSERT(ONE("#d") == "dv")),
]


@pytest.mark.parametrize("make", [row[1] for row in DISABLED], ids=[row[0] for row in DISABLED])
def test_disabled_elements_are_read_and_counted_at_once(page, record, make):
    passes_at_once(record, make(), page)


# A read through a shadow path takes `displayed` as every other read does.
def test_a_hidden_element_at_the_end_of_a_shadow_path_is_read(page, record, settings):
    passes_at_once(record, ASSERT(ONE(SP("css::x-a", "css::div.hid"), displayed=False)
                                  == "inner hidden"), page)
    passes_at_once(record, ASSERT(ONE(SP("css::x-a", "css::div.hid"), "textContent")
                                  == "inner hidden"), page)
    settings.WAIT_TIMEOUT = 0.5
    r = record(ASSERT(ONE(SP("css::x-a", "css::div.hid"), displayed=True) == "inner hidden"), page)
    assert r.status == "FAILED"
    assert r.message == "Элемент с селектором ['css::x-a', 'css::div.hid'] найден, но не стал видимым"


# COUNT, ALL and ANY of a frame pointer count and read the matches of its
# last part inside the frames it enters, and come back to the top document.
IN_FRAMES = [
    ("COUNT", lambda: ASSERT(COUNT(FP("#f", "css::li.i")) == 3)),
    ("COUNT two frames deep", lambda: ASSERT(COUNT(FP("#f", "#inner", "css::p.deep")) == 2)),
    ("ALL", lambda: ASSERT(ALL(FP("#f", "css::li.i")) == ["a", "b", "c"])),
    ("ANY", lambda: ASSERT(ANY(FP("#f", "css::li.i")) == "b")),
    ("ALL two frames deep", lambda: ASSERT(ALL(FP("#f", "#inner", "css::p.deep"))
                                           == ["deep one", "deep two"])),
    ("ONE", lambda: ASSERT(ONE(FP("#f", "css[2]::li.i")) == "b")),
]


@pytest.mark.parametrize("make", [row[1] for row in IN_FRAMES], ids=[row[0] for row in IN_FRAMES])
def test_a_frame_pointer_counts_and_reads_inside_its_frames(page, record, make):
    passes_at_once(record, make(), page)
    assert in_top_document(page)


@pytest.mark.parametrize("make", [
    lambda: ASSERT(COUNT(FP("#f", "css::li.none"), timeout=0.5) == 1),
    lambda: ASSERT(ALL(FP("#f", "css::li.none"), timeout=0.5) == []),
], ids=["COUNT", "ALL"])
def test_a_frame_pointer_to_nothing_is_not_found(page, record, make):
    r = record(make(), page)
    assert r.status == "FAILED" and r.message == "Элемент с селектором 'css::li.none' не найден"
    assert in_top_document(page)


# The last step of a composite is waited for whatever the number of steps.
LATE = [
    ("CLICK two", lambda: CLICK(["#box", "#late"])),
    ("CLICK four", lambda: CLICK(["body", "#box", ".wrap", "#late"])),
    ("ONE two", lambda: ASSERT(ONE(["#box", "#late"]) == "late")),
    ("ONE three", lambda: ASSERT(ONE(["#box", ".wrap", "#late"]) == "late")),
    ("COUNT two", lambda: ASSERT(COUNT(["#box", "#late"]) == 1)),
    ("ALL four", lambda: ASSERT(ALL(["body", "#box", ".wrap", "#late"]) == ["late"])),
]


@pytest.mark.parametrize("name, make", LATE, ids=[row[0] for row in LATE])
def test_the_last_step_of_a_composite_is_waited_for(page, record, name, make):
    page.run_js(LATER)
    passes_at_once(record, make(), page)
    if name.startswith("CLICK"):
        assert "click:late" in page.run_js("return document.getElementById('log').textContent")


# A composite or a shadow path whose last step finds nothing counts 0 once
# its wait is over, whatever the number of steps.
@pytest.mark.parametrize("selector", [
    ["#box", "#never"], ["body", "#box", "#never"], ["body", "#box", ".wrap", "#never"],
    SP("css::x-a", "css::.never"),
], ids=["two", "three", "four", "shadow path"])
def test_a_composite_whose_last_step_finds_nothing_counts_none(page, record, selector):
    r = record(ASSERT(COUNT(selector, timeout=0.5) == 0), page)
    assert (r.status, r.message) == ("PASSED", "")


# A selector the browser cannot parse fails every command and getter at
# once, said to be invalid: never counted 0, never taken for an element
# still there or not yet found.
INVALID = [
    ("COUNT", lambda: ASSERT(COUNT("css::a[") == 0), "FAILED", "'css::a[': css selector, a["),
    ("COUNT of an XPath predicate", lambda: ASSERT(COUNT("css::a[contains(text(), 'one')]") == 1),
     "FAILED", "\"css::a[contains(text(), 'one')]\": css selector, a[contains(text(), 'one')]"),
    ("COUNT composite", lambda: ASSERT(COUNT(["#box", "css::p["]) == 0), "FAILED",
     "'css::p[': css selector, p["),
    ("NOT", lambda: NOT("xpath:://a["), "ERROR", "'xpath:://a[': xpath, //a["),
    ("NOT composite", lambda: NOT(["#box", "css::p["]), "ERROR", "'css::p[': css selector, p["),
    ("ALL", lambda: ASSERT(ALL("css::a[") == "x"), "FAILED", "'css::a[': css selector, a["),
    ("ANY", lambda: ASSERT(ANY("xpath:://a[") == "x"), "FAILED", "'xpath:://a[': xpath, //a["),
    ("ONE", lambda: ASSERT(ONE("xpath:://a[") == "x"), "FAILED", "'xpath:://a[': xpath, //a["),
    ("ONE in frames", lambda: ASSERT(ONE(FP("#f", "css::li[")) == "x"), "FAILED",
     "'css::li[': css selector, li["),
    ("COUNT in frames", lambda: ASSERT(COUNT(FP("#f", "css::li[")) == 0), "FAILED",
     "'css::li[': css selector, li["),
    ("CLICK", lambda: CLICK("xpath:://a["), "ERROR", "'xpath:://a[': xpath, //a["),
    ("CLICK composite", lambda: CLICK(["css::#box[", "p"]), "ERROR", "'css::#box[': css selector, #box["),
    ("CLICK shadow path", lambda: CLICK(SP("css::x-a", "css::button[")), "ERROR",
     "'css::button[': css selector, button["),
    ("CLICK shadow host", lambda: CLICK(SP("css::x-a[", "css::button")), "ERROR",
     "'css::x-a[': css selector, x-a["),
    ("HOVER", lambda: HOVER("css::a["), "ERROR", "'css::a[': css selector, a["),
    ("DATA", lambda: DATA("css::input[", "x"), "ERROR", "'css::input[': css selector, input["),
]


@pytest.mark.parametrize("make, status, named", [row[1:] for row in INVALID],
                         ids=[row[0] for row in INVALID])
def test_an_invalid_selector_fails_at_once_said_to_be_invalid(page, record, make, status, named):
    r = record(make(), page)
    assert r.status == status
    assert r.message.startswith("Неверный селектор %s: invalid selector: " % named), r.message
    assert r.time < 10
    assert in_top_document(page)


LAUNCHED = '''
from dsl import *

LATER = %r

TEST["reads through the launcher"](
    URL("/"),
    ASSERT(ALL("css::#pair button", "tagName") == "BUTTON"),
    ASSERT(COUNT("#d", displayed=False) == 1),
    ASSERT(ONE(SP("css::x-a", "css::div.hid"), displayed=False) == "inner hidden"),
    ASSERT(COUNT(FP("#f", "css::li.i")) == 3),
    ASSERT(ANY(FP("#f", "css::li.i")) == "b"),
    JS(LATER),
    CLICK(["#box", "#late"]),
    ASSERT(COUNT(["#box", "#never"], timeout=0.5) == 0),
)

TEST["an invalid selector"](
    URL("/"),
    CLICK("css::a["),
)
''' % LATER


def test_reads_and_counts_through_the_launcher(tessaly_home, site, tmp_path, no_leftover_browsers):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "reads_test.py").write_text(LAUNCHED)
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), "-T", "HEADLESS", "-d", "-P", "BASE_URL=" + site.base_url,
         "-P", "WAIT_TIMEOUT=20", str(folder)],
        capture_output=True, text=True, timeout=240)
    out = plain(proc.stdout + proc.stderr)
    assert proc.returncode == 1, out
    statuses = {name: status for name, status, _ in summary(proc.stdout)[2]}
    assert statuses == {"Reads through the launcher (Chrome)": "PASSED",
                        "An invalid selector (Chrome)": "ERROR"}, out
    assert re.search(r"^ Неверный селектор 'css::a\[': css selector, a\[: invalid selector: ", out,
                     re.M), out
    # Under -d the driver's native stack is shown once, under the Драйвер
    # pair; the traceback tells the driver's error by its own lines.
    assert len(re.findall(r"^#1 0x", out, re.M)) == 1, out
    assert re.search(r"^ Драйвер\s+─  \(Session info: chrome=[\d.]+\)\nStacktrace:\n#0 ", out, re.M), out
    assert re.search(r"^selenium\.common\.exceptions\.InvalidSelectorException: Message: invalid selector: ",
                     out, re.M), out
