"""FP and SP with a recording fake session, then on a real page in headless
Chromium."""
import copy
import gc
import html
import weakref

import pytest
from selenium.webdriver.remote.webelement import BaseWebElement

import errors
import grammel
from grammel import FP, SP


class El:
    def __init__(self, name, tag):
        self.name, self.tag_name = name, tag
        self.text = "text of " + name

    def click(self):
        if self.name == "bad":
            raise RuntimeError("click failed")
        return "clicked " + self.name

    def __repr__(self):
        return "El(%s)" % self.name


class Session:
    """Elements by selector; every call recorded; the frame depth followed."""

    def __init__(self, elements, open_=True):
        self.elements, self.open, self.log, self.depth = elements, open_, [], 0

    def __bool__(self):
        return self.open

    def get_element(self, selector):
        self.log.append(("find", selector if not isinstance(selector, list) else tuple(selector)))
        return self.elements[selector if not isinstance(selector, list) else tuple(selector)]

    def frame(self, element=None):
        self.log.append(("frame", element))
        self.depth = self.depth + 1 if element is not None else 0

    def scroll(self, selector):
        self.log.append(("scroll", selector))
        for item in selector:
            el = self.get_element(item)
            if el.tag_name.lower() not in ("frame", "iframe"):
                break
            self.frame(el)
        self.frame()


FRAMES = {"f1": El("f1", "IFRAME"), "f2": El("f2", "frame"), "btn": El("btn", "button"),
          "bad": El("bad", "button")}


def test_frame_pointer_shape():
    fp = FP("//iframe", "css::button.ok")
    assert isinstance(fp, BaseWebElement) and type(FP) is type(BaseWebElement)
    assert len(fp) == 5 and bool(FP()) and len(FP()) == 1
    assert repr(fp) == str(fp) == "FP('//iframe', 'css::button.ok')"
    assert hash(fp) == hash(("//iframe", "css::button.ok"))
    assert fp[0] == "//iframe" and fp[-1] == "css::button.ok" and fp[0:1] == ("//iframe",)
    assert list(fp) == ["//iframe", "css::button.ok"]
    with pytest.raises(TypeError):
        hash(FP(["a"]))


def test_forwarded_read_walks_frames_and_returns_to_top():
    s = Session(FRAMES)
    fp = FP("f1", "f2", "btn", "never")
    with pytest.raises(errors.Failed) as info:
        fp.text
    assert info.value.args == ("FramePointer не инициализирован!",)
    assert grammel.apply(fp, s) is fp and fp._browser is s and fp._selector == ["f1", "f2", "btn", "never"]
    assert hash(fp) == hash(("f1", "f2", "btn", "never"))
    s.log.clear()
    assert fp.tag_name == "button"
    assert s.log == [("find", "f1"), ("frame", FRAMES["f1"]), ("find", "f2"),
                     ("frame", FRAMES["f2"]), ("find", "btn"), ("frame", None)]
    assert s.depth == 0


def test_forwarded_method_leaves_frames_only_when_called():
    s = Session(FRAMES)
    fp = FP("f1", "btn")
    fp(s)
    click = fp.click
    assert s.depth == 1
    assert click() == "clicked btn" and s.depth == 0
    bad = FP("f1", "bad")
    bad(s)
    failing = bad.click
    assert s.depth == 1
    with pytest.raises(RuntimeError):
        failing()
    assert s.depth == 0


def test_a_pointer_that_keeps_its_forwarded_method_is_freed():
    s = Session(FRAMES)
    fp = FP("f1", "btn")
    fp(s)
    fp.kept = fp.click
    assert fp.kept() == "clicked btn"
    gone = weakref.ref(fp)
    del fp, s  # the session's log holds the pointer too
    gc.collect()
    assert gone() is None


def test_frame_pointer_failures():
    s = Session(FRAMES)
    only_frames = FP("f1")
    only_frames(s)
    with pytest.raises(errors.SelectorError) as info:
        only_frames.text
    # A failed read brings the session back to the top document.
    assert info.value.args == (["f1"],) and s.depth == 0
    empty = FP()
    empty(s)
    with pytest.raises(errors.SelectorError) as info:
        empty.text
    assert info.value.args == ([],)
    plain = FP("btn")
    plain(s)
    with pytest.raises(AttributeError):
        plain.no_such_attribute
    closed = FP("btn")
    closed(Session(FRAMES, open_=False))
    with pytest.raises(errors.Failed):
        closed.text


def test_lazy_items_resolve_at_the_first_call_only():
    seen = []

    def item():
        seen.append(1)
        return "btn"
    s = Session(FRAMES)
    fp, sp = FP(item), SP(item)
    s.elements[("btn",)] = FRAMES["btn"]
    for p in (fp, sp, fp, sp):
        grammel.apply(p, s)
    assert len(seen) == 2
    assert s.log.count(("find", ("btn",))) == 2


def test_a_shadow_pointer_on_the_path_is_searched_inside_the_frames_before_it():
    seen = []

    def host():
        seen.append(1)
        return "css::my-app"

    class Deep(Session):
        def get_element(self, selector):
            self.log.append(("depth", self.depth))
            return super().get_element(selector)

        def scroll(self, selector):
            # The session's scroll at binding leaves the walk to the action.
            self.log.append(("scroll", selector))
    s = Deep({**FRAMES, ("css::my-app", "btn"): FRAMES["btn"]})
    sp = SP(host, "btn")
    fp = FP("f1", sp)
    assert grammel.apply(fp, s) is fp
    # Binding resolves the path and searches nothing of it: the document
    # the session is in is not the one the path leads through.
    assert seen == [1] and sp._selector == ["css::my-app", "btn"] and sp.get_element() is None
    assert not [entry for entry in s.log if entry[0] == "find" and entry[1] != "f1"]
    assert fp[1] is sp and list(fp) == ["f1", sp]
    assert repr(fp) == "FP('f1', SP('css::my-app', 'btn'))"
    s.log.clear()
    assert fp.tag_name == "button"
    assert s.log == [("depth", 0), ("find", "f1"), ("frame", FRAMES["f1"]),
                     ("depth", 1), ("find", ("css::my-app", "btn")), ("frame", None)]
    grammel.apply(fp, s)
    assert seen == [1]
    with pytest.raises(errors.SelectorError) as info:
        grammel.apply(FP("f1", SP()), s)
    assert info.value.args == ([],)


def test_shadow_pointer():
    s = Session({("css::my-app", "css::button"): FRAMES["btn"]})
    sp = SP("css::my-app", "css::button")
    assert isinstance(sp, BaseWebElement) and len(sp) == 4 and len(SP()) == 2 and bool(SP())
    assert repr(sp) == str(sp) == "SP('css::my-app', 'css::button')"
    assert sp.get_element() is None
    with pytest.raises(errors.Failed) as info:
        sp.text
    assert info.value.args == ("ShadowPointer не инициализирован!",)
    assert sp(s) is None and sp.get_element() is FRAMES["btn"]
    assert sp.click() == "clicked btn" and sp.tag_name == "button"
    assert sp.click.__self__ is FRAMES["btn"]
    assert hash(sp) == hash(("css::my-app", "css::button")) and sp[0:1] == ["css::my-app"]
    with pytest.raises(KeyError):
        SP("missing")(s)
    # A failed search keeps the element found before.
    s.elements = {}
    with pytest.raises(KeyError):
        sp(s)
    assert sp.get_element() is FRAMES["btn"]
    with pytest.raises(errors.SelectorError) as info:
        SP()(s)
    assert info.value.args == ([],)


def test_a_shadow_pointer_searches_within_the_wait_it_is_given():
    asked = []

    class Waiting(Session):
        def get_element(self, selector, **wait):
            asked.append(wait)
            return super().get_element(selector)
    s = Waiting({("css::my-app", "css::button"): FRAMES["btn"]})
    sp = SP("css::my-app", "css::button")
    sp(s, wait_timeout=7)
    grammel.apply(sp, s, wait_timeout=3)
    # Without a wait the session's own default applies.
    sp(s)
    assert asked == [{"wait_timeout": 7}, {"wait_timeout": 3}, {}]
    assert sp.get_element() is FRAMES["btn"]


def test_copies_are_unbound_and_independent():
    s = Session(FRAMES)
    fp, sp = FP("f1", "btn"), SP("x")
    s.elements[("x",)] = FRAMES["btn"]
    sc = grammel.SCOPE("pointer copies")
    body = [sc, fp, sp, [fp]]
    deep = copy.deepcopy(body)
    assert deep[0] is sc and deep[1] is not fp and deep[3][0] is deep[1]
    assert deep[1]._selector == ("f1", "btn") and deep[1]._browser is None
    fp(s)
    sp(s)
    for bound in (fp, sp):
        for dup in (copy.copy(bound), copy.deepcopy(bound)):
            assert type(dup) is type(bound) and dup._selector == bound._selector
            assert dup._selector is not bound._selector
    assert copy.deepcopy(fp)._browser is None and copy.deepcopy(sp).get_element() is None
    with pytest.raises(errors.Failed):
        copy.deepcopy(fp).text


def test_no_forwarding_of_dunders_or_own_fields():
    bare = FP.__new__(FP)
    with pytest.raises(AttributeError):
        bare._browser
    with pytest.raises(AttributeError):
        bare.__reduce_hook__
    assert not hasattr(SP.__new__(SP), "_element")
    s = Session(FRAMES)
    fp = FP("btn")
    fp(s)
    assert not hasattr(fp, "__html__")


INNER = ("<button id='deep' onclick=\"parent.parent.document.getElementById('out')"
         ".textContent='deep'\">Deep</button>")
OUTER = "<iframe id='inner' srcdoc=\"%s\"></iframe>" % html.escape(INNER, quote=True)
PAGE = """<!doctype html><html><head><title>pointers</title></head><body>
<p id="out">none</p>
<iframe id="outer" srcdoc="%s"></iframe>
<my-app></my-app>
<script>
class MyApp extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({mode: 'open'}).innerHTML = '<my-panel></my-panel>';
  }
}
class MyPanel extends HTMLElement {
  constructor() {
    super();
    const root = this.attachShadow({mode: 'open'});
    root.innerHTML = '<button class="go">Go</button>';
    root.querySelector('button').onclick = () => {
      document.getElementById('out').textContent = 'shadow';
    };
  }
}
customElements.define('my-app', MyApp);
customElements.define('my-panel', MyPanel);
</script></body></html>""" % html.escape(OUTER, quote=True)


class DriverSession:
    """The session operations the pointers use, over a real WebDriver: CSS
    selectors, a list for a path through shadow roots."""

    def __init__(self, driver):
        self.driver = driver

    def __bool__(self):
        return True

    def get_element(self, selector):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
        if isinstance(selector, SP):
            return selector.get_element()
        if isinstance(selector, (FP, BaseWebElement)):
            return selector
        if isinstance(selector, list):
            node = self.get_element(selector[0])
            for item in selector[1:]:
                node = node.shadow_root.find_element(By.CSS_SELECTOR, item.split("::", 1)[1])
            return node
        css = selector.split("::", 1)[1]
        return WebDriverWait(self.driver, 5).until(
            lambda d: d.find_element(By.CSS_SELECTOR, css))

    def frame(self, element=None):
        if element is None:
            self.driver.switch_to.default_content()
        else:
            self.driver.switch_to.frame(element)

    def scroll(self, selector):
        for item in selector:
            el = self.get_element(item)
            if el.tag_name.lower() not in ("iframe", "frame"):
                break
            self.frame(el)
        self.frame()


def test_pointers_on_a_real_page(web_server, chrome_driver):
    from selenium.webdriver.common.by import By
    srv = web_server({"/": PAGE})
    chrome_driver.get(srv.url("/"))
    session = DriverSession(chrome_driver)
    out = lambda: chrome_driver.find_element(By.ID, "out").text

    fp = grammel.apply(FP("css::#outer", "css::#inner", "css::#deep"), session)
    assert fp.tag_name == "button" and fp.text == "Deep"
    fp.click()
    assert out() == "deep"

    sp = grammel.apply(SP("css::my-app", "css::my-panel", "css::button.go"), session)
    assert sp.tag_name == "button" and sp.text == "Go"
    sp.click()
    assert out() == "shadow"
