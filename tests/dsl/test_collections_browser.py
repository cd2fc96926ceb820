"""ALL and ANY against a real headless Chromium page whose lists change after
the load: every family of checks waits for its condition while the page
changes, and one that cannot hold gives False when its time-out passes."""
import pytest

import dsl
from support.location_site import session  # noqa: F401
from support.webserver import WebServer

PAGE = """<html><head><title>Lists</title></head><body>
<ul id="fruit"><li class="">pending</li></ul>
<ul id="nums"><li>0.4</li></ul>
<input id="name" value="  first  ">
<script>
  // The first items change and new ones are added; none is replaced, so an
  // element found by a poll stays valid while it is read.
  function add(list, text, cls) {
    var li = document.createElement('li');
    li.textContent = text;
    if (cls) li.className = cls;
    document.getElementById(list).appendChild(li);
  }
  setTimeout(function () {
    var first = document.querySelector('#fruit li');
    first.textContent = 'red apple';
    first.className = 'ok';
    add('fruit', ' green apple ', 'ok');
    add('fruit', 'apple pie', 'ok');
    document.querySelector('#nums li').textContent = '2.6';
    add('nums', '3.4');
  }, 1200);
</script>
</body></html>"""

FRUIT = ["red apple", "green apple", "apple pie"]


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": PAGE})
    yield server
    server.stop()


@pytest.fixture
def page(session, site):  # noqa: F811
    """The page freshly loaded: its lists change 1.2 s later."""
    from parameter import CONFIG
    saved = CONFIG.WAIT_FREQUENCY
    CONFIG.WAIT_FREQUENCY = 0.05
    session.frame()
    session._driver.get(site.url("/"))
    yield session
    CONFIG.WAIT_FREQUENCY = saved


def fruit(cls=dsl.ALL, prop="", timeout=8):
    return cls("css::#fruit li", prop, timeout=timeout)


def nums(cls=dsl.ALL, timeout=8):
    return cls("css::#nums li", timeout=timeout)


# Each family: a check that holds once the lists have changed, and one that
# never holds.
FAMILIES = {
    "equality": (lambda: fruit() == FRUIT,
                 lambda: fruit(timeout=1) == "plum"),
    "membership": (lambda: fruit() < "apple",
                   lambda: fruit(timeout=1) < "red"),
    "affixes": (lambda: fruit(dsl.ANY) >= "GREEN",
                lambda: fruit(timeout=1) >= "red"),
    "shifts": (lambda: fruit() << "APPLE",
               lambda: "red" >> fruit(timeout=1)),
    "patterns": (lambda: fruit() @ r"\w+ (apple|pie)$",
                 lambda: fruit(timeout=1) @ "red"),
    "logic": (lambda: fruit(prop="className") & True,
              lambda: fruit(prop="className", timeout=1) & False),
    "computed": (lambda: round(nums()) == 3,
                 lambda: round(nums(dsl.ANY, timeout=1)) == 5),
}


@pytest.mark.parametrize("family", sorted(FAMILIES))
def test_checks_wait_for_the_page(page, family):
    holds, fails = FAMILIES[family]
    node = holds()
    assert node(page) is True
    # What held was read from the changed page (a poll may have found the
    # elements just before the new ones came).
    assert node._data1 not in (["pending"], [0], [""])


@pytest.mark.parametrize("family", sorted(FAMILIES))
def test_checks_that_cannot_hold_give_false(page, family):
    holds, fails = FAMILIES[family]
    node = fails()
    assert node(page) is False


def test_the_page_starts_with_the_first_lists(page):
    cmd = fruit()
    cmd(page)
    assert cmd.get_data() == ["pending"]
    first = dsl.ALL("#name")
    first(page)
    assert first.get_data() == ["first"]


def test_a_negation_reads_the_page_once(page):
    # The values of the first read are tested again and again.
    assert (~fruit(dsl.ANY, prop="className", timeout=1))(page) is True
    assert (~fruit(timeout=1))(page) is False


def test_computed_values_on_the_page(page):
    assert ((fruit() - ["pending"]) == FRUIT)(page) is True
    result = (fruit() + "!")(page)
    assert type(result) is dsl.LazyAll and result(page) == [v + "!" for v in FRUIT]


@pytest.mark.parametrize("cls", [dsl.ALL, dsl.ANY])
def test_an_indexed_value_is_compared_whole(page, cls):
    first = lambda timeout=8: cls("css::#fruit li", timeout=timeout)[0]  # noqa: E731
    assert (first() == "red apple")(page) is True
    assert (first(1) != "red apple")(page) is False
    assert (first() @ r"red \w+$")(page) is True
    assert (cls("css::#nums li", timeout=8)[1] == "3.4")(page) is True
    assert (cls("css::#nums li", timeout=1)[0] == 5)(page) is False
