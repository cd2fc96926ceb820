"""Waiting checks on a real headless Chromium page that changes after the
load: every poll of a check reads every page getter among its operands again,
whichever side of `<`, `>`, `<<` or `>>` it stands on, and a combination of
checks (`&`, `|`) is one waiting check that looks at each of its sides once
per poll."""
import pytest

import dsl
from support.location_site import session  # noqa: F401
from support.webserver import WebServer

# 0.6 s after the load the title, a text, the address, a script variable,
# the number of items and the cookies change; nothing of the early state
# holds for the late checks.
PAGE = """<html><head><title>Early</title></head><body>
<div id="x">early text</div>
<ul><li>a</li><li>b</li><li>c</li></ul>
<script>
  window.word = 'early';
  window.n = 0;
  window.m = 0;
  setTimeout(function () {
    document.title = 'Later';
    document.getElementById('x').textContent = 'later text';
    history.pushState({}, '', '/later');
    window.word = 'later';
    var items = document.querySelectorAll('li');
    items[1].remove();
    items[2].remove();
    document.cookie = 'later=1; path=/';
  }, 600);
</script>
</body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": PAGE, "/later": PAGE})
    yield server
    server.stop()


@pytest.fixture
def page(session, site):  # noqa: F811
    """The page freshly loaded, no cookies: it changes 0.6 s later."""
    from parameter import CONFIG
    saved = CONFIG.WAIT_FREQUENCY, CONFIG.WAIT_TIMEOUT
    CONFIG.WAIT_FREQUENCY = 0.05
    CONFIG.WAIT_TIMEOUT = 5.0
    session.frame()
    session._driver.get(site.url("/"))
    session._driver.delete_all_cookies()
    yield session
    CONFIG.WAIT_FREQUENCY, CONFIG.WAIT_TIMEOUT = saved


def constant(value):
    """A page getter that gives `value` at every read: the other side of a
    check whose getter stands on the right."""
    return dsl.JS("return arguments[0][0]", value, timeout=5)


# The getters, each with the texts its late value holds, is held in, and
# (case ignored) the same in upper case.
GETTERS = {
    "ONE": lambda: dsl.ONE("#x"),
    "PAGE_TITLE": lambda: dsl.PAGE_TITLE,
    "PAGE_URL": lambda: dsl.PAGE_URL,
    "JS": lambda: dsl.JS("return window.word", timeout=5),
    "COOKIES": lambda: dsl.COOKIES,
}
# A part of the late value only, and a text that holds the late value only.
LATE_PART = {"ONE": "later", "PAGE_TITLE": "Later", "PAGE_URL": "/later", "JS": "later",
             "COOKIES": "later"}
HOLDS_LATE = {"ONE": "so later text.", "PAGE_TITLE": "Later!", "JS": "later!"}

# operator, side of the getter, how the check is written
CHECKS = {
    # the getter's value holds the other side: the getter is the container
    ("<", "container"): lambda g, name: g < LATE_PART[name],
    (">", "container"): lambda g, name: constant(LATE_PART[name]) > g,
    ("<<", "container"): lambda g, name: g << LATE_PART[name].upper(),
    (">>", "container"): lambda g, name: constant(LATE_PART[name].upper()) >> g,
    # the getter's value is held in the other side
    ("<", "searched"): lambda g, name: constant(HOLDS_LATE[name]) < g,
    (">", "searched"): lambda g, name: g > HOLDS_LATE[name],
    ("<<", "searched"): lambda g, name: constant(HOLDS_LATE[name].upper()) << g,
    (">>", "searched"): lambda g, name: g >> HOLDS_LATE[name].upper(),
}

TABLE = [(op, side, name) for (op, side) in CHECKS for name in GETTERS
         if side == "container" or name in HOLDS_LATE]


@pytest.mark.parametrize("op, side, name", TABLE)
def test_a_check_holds_once_the_page_holds(page, op, side, name):
    node = CHECKS[op, side](GETTERS[name](), name)
    assert node(page) is True
    # The values shown are those of the read that held, not the first ones.
    shown = repr(node._data1) + repr(node._data2)
    assert "early" not in shown.lower() and "later" in shown.lower()


@pytest.mark.parametrize("op, side, name", TABLE)
def test_its_negation_fails_once_the_page_holds(page, op, side, name):
    node = ~CHECKS[op, side](GETTERS[name](), name)
    assert node(page) is False


COUNTS = [
    # three items become one: order comparisons on both sides of `<` and `>`
    lambda: dsl.COUNT("css::li") < 2,
    lambda: constant(2) > dsl.COUNT("css::li"),
    lambda: dsl.COUNT("css::li") > [1],
    lambda: constant([1]) < dsl.COUNT("css::li"),
]


@pytest.mark.parametrize("check", range(len(COUNTS)))
def test_a_count_is_read_again_on_both_sides(page, check):
    node = COUNTS[check]()
    assert node(page) is True
    assert 1 in (node._data1, node._data2)


def test_a_container_that_the_page_gives_later_is_waited_for(page):
    # None is a value not yet there, on the container side as elsewhere.
    late = dsl.JS("return window.word == 'later' ? 'later text' : null", timeout=5)
    assert (late < "later")(page) is True
    assert (constant("later") > late)(page) is True


def counter(name, timeout=3):
    """A page getter that counts its own reads: 1 at the first, 2 at the
    second and so on, so the checks below see a page that changes at every
    look, whatever the machine's speed."""
    return dsl.JS("return ++window.%s" % name, timeout=timeout)


def test_either_side_holding_at_one_look_ends_a_combination(page):
    # The right side holds at the first look; the left never does.
    node = (counter("n") == 0) | (dsl.JS("return window.n", timeout=3) == 1)
    assert node(page) is True
    assert page._driver.execute_script("return window.n") == 1


def test_a_combination_holds_only_when_both_sides_hold_at_one_look(page):
    # The left side holds at the first look only, the right from the second
    # look on: they never hold together.
    node = (counter("n") == 1) & (counter("m") >= 2)
    assert node(page) is False
    # Each poll looked at each side once.
    n, m = page._driver.execute_script("return [window.n, window.m]")
    assert n == m > 2


def test_sides_of_one_look_hold_together(page):
    node = (counter("n") >= 3) & (counter("m") >= 3)
    assert node(page) is True
    assert page._driver.execute_script("return [window.n, window.m]") == [3, 3]


def test_nested_combinations_look_once_per_poll(page):
    node = ((counter("n") == 0) | (counter("m") == 0)) | (dsl.JS("return window.m", timeout=3) == 1)
    assert node(page) is True
    assert page._driver.execute_script("return [window.n, window.m]") == [1, 1]


def test_a_side_that_holds_later_ends_the_combination_within_the_other_sides_wait(page):
    import time
    # The left side could wait a minute: the combination does not wait it out
    # before it looks at the right side.
    node = (dsl.ONE("#x", timeout=60) == "never") | (dsl.ONE("#x") == "later text")
    start = time.monotonic()
    assert node(page) is True
    assert time.monotonic() - start < 30
    assert node._data2 is True


def test_a_negation_inside_a_combination_keeps_its_own_wait(page):
    # `~` holds once its check has failed for one whole wait.
    quick = dsl.ONE("#x", timeout=1) == "early text"
    node = (counter("n", timeout=20) == 0) | ~quick
    assert node(page) is True
    assert ((counter("m") == 0) | ~(dsl.ONE("#x", timeout=1) == "later text"))(page) is False


# A side that holds later and a `~` side of the same wait: the later side is
# looked at again once the negation's whole wait is over.
LATE_AND_NEGATION = {
    "and": lambda late, never: late & ~never,
    "negation first": lambda late, never: ~never & late,
    "nested": lambda late, never: late & ((dsl.ONE("#x", timeout=2) == "never") | ~never),
    "or of and": lambda late, never: (late & ~never) | (dsl.ONE("#x", timeout=2) == "never"),
}


@pytest.mark.parametrize("form", LATE_AND_NEGATION)
def test_a_side_holding_during_a_negations_wait_holds_with_it(page, form):
    late = dsl.ONE("#x", timeout=2) == "later text"
    never = dsl.ONE("#x", timeout=2) == "never"
    node = LATE_AND_NEGATION[form](late, never)
    assert node(page) is True
    assert late._data1 == "later text"


# Checks of collected values joined with single-value checks, in either
# order: the values' check is one side of the combination, looked at once per
# poll like the other.
MIXED = [
    (lambda: (dsl.ALL("css::li") == "never") | (dsl.ONE("#x") == "early text"), True),
    (lambda: (dsl.ONE("#x") == "never") | (dsl.ANY("css::li") == "b"), True),
    (lambda: (dsl.ALL("css::li") == "a") & (dsl.ONE("#x") == "later text"), True),
    (lambda: (dsl.ONE("#x") == "later text") & (dsl.ALL("css::li") == "a"), True),
    (lambda: ~(dsl.ALL("css::li") == "never") & (dsl.ONE("#x") == "later text"), True),
    # "c" goes when the text comes: never both at one look. The side that
    # holds only after the change is read first, so a look that straddles
    # the change cannot see both.
    (lambda: (dsl.ONE("#x") == "later text") & (dsl.ANY("css::li") == "c"), False),
]


@pytest.mark.parametrize("case", range(len(MIXED)))
def test_collected_values_checks_combine_with_other_checks(page, case):
    build, holds = MIXED[case]
    assert build()(page) is holds


@pytest.mark.parametrize("values, op, right, container", [
    (["a", "b"], ">", 0, "0"),
    ([3, 5], "<", 100000, "3"),
    ([3, 5], ">", [1, 2], "1"),
])
def test_containment_in_a_number_is_refused_in_words(values, op, right, container):
    from support.collection_fakes import OPS, command
    cmd, browser = command("any", values, timeout=60)
    with pytest.raises(TypeError, match=r"^Проверка вхождения: в %s ничего нет \(> и < ищут "
                                        r"в тексте или коллекции, числа сравнивают >= и <=\)$"
                                        % container):
        OPS[op](cmd, right)(browser)
    assert browser.reads("li") == 1


SUITE = '''
from dsl import *

TEST["title"](URL("/"), ASSERT(PAGE_TITLE < "Later"))
TEST["text"](URL("/"), ASSERT(ONE("#x") < "later"))
TEST["negation"](URL("/"), ASSERT(~(ONE("#x") < "later")))
TEST["either"](URL("/"), ASSERT((JS("return ++window.n", timeout=3) == 0)
                                | (JS("return window.n", timeout=3) == 1)))
TEST["both"](URL("/"), ASSERT((JS("return ++window.n", timeout=3) == 1)
                              & (JS("return ++window.m", timeout=3) == 2)))
TEST["late_and_negation"](URL("/"), ASSERT((ONE("#x") == "later text") & ~(ONE("#x") == "never")))
TEST["values_or_one"](URL("/"), ASSERT((ALL("css::li") == "never") | (ONE("#x") == "later text")))
TEST["widths"](URL("/"), ASSERT(ANY("css::li", "offsetWidth") > 0))
TEST["order"](URL("/"), ASSERT(ALL("css::li", "offsetWidth") >= 1))
'''


def test_the_checks_through_the_launcher(tessaly_home, site, tmp_path, no_leftover_browsers):
    import re
    import subprocess
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "test_checks.py").write_text(SUITE, encoding="utf-8")
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), str(suite), "--headless", "-P",
         "BASE_URL=" + site.base_url, "-P", "WAIT_TIMEOUT=5", "-n", "3"],
        capture_output=True, text=True, timeout=240)
    shown = proc.stdout + proc.stderr
    statuses = dict(re.findall(r"^ +(\w+) \(Chrome\) +([A-Z]+) ", proc.stdout, re.M))
    assert statuses == {"Title": "PASSED", "Text": "PASSED", "Negation": "FATAL",
                        "Either": "PASSED", "Both": "FATAL", "Late_and_negation": "PASSED",
                        "Values_or_one": "PASSED",
                        "Widths": "FATAL",
                        "Order": "PASSED"}, shown
    assert "Проверка вхождения: в 0 ничего нет" in proc.stdout, shown
    assert "'int' object is not iterable" not in shown
