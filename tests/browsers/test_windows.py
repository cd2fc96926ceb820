"""Windows and tabs, and the window geometry, of a real session."""
import pytest

import errors
from support.location_site import page, session, settings, site  # noqa: F401


@pytest.fixture
def one_window(page):
    """The session reduced to its first window before and after the test."""
    def reduce():
        driver = page._driver
        keep = driver.window_handles[0]
        for handle in driver.window_handles[1:]:
            driver.switch_to.window(handle)
            driver.close()
        driver.switch_to.window(keep)
        page._handles = [keep]
    reduce()
    yield page
    reduce()


def test_new_windows_and_tabs_are_listed_last(one_window, site):
    s = one_window
    first = s._handles[0]
    result = s.new_window(site.url("/next"))
    assert result[0].endswith("/next")
    assert len(s._handles) == 2 and s._driver.current_window_handle == s._handles[-1]
    assert s.title == "Next"
    s.new_window(site.url("/"), True, 0)
    w1, w2, w3 = s._handles
    assert w1 == first and s._driver.current_window_handle == w3
    s.window(-2)
    assert s._handles == [w1, w3, w2] and s._driver.current_window_handle == w2
    s.window(0)
    assert s._handles == [w3, w2, w1] and s._driver.current_window_handle == w1
    s.window(w1)
    assert s._handles == [w3, w2, w1]


def test_bad_indices_and_handles(one_window, site):
    s = one_window
    s.new_window(site.url("/next"))
    s.new_window(site.url("/next"))
    for index in (3, -4):
        with pytest.raises(errors.ActionError) as caught:
            s.window(index)
        assert caught.value.args == ("Неверный индекс окна %d" % index,)
    s.window(-3)
    s.window(2)
    with pytest.raises(errors.ActionError) as caught:
        s.window(1.0)
    assert caught.value.args == ("Неверный идентификатор окна 1.0",)
    s._handles = []
    with pytest.raises(errors.ActionError):
        s.window(0)


def test_a_window_the_page_opened_is_accepted_by_handle(one_window, site):
    s = one_window
    before = set(s._driver.window_handles)
    s._driver.execute_script("window.open(arguments[0])", site.url("/next"))
    [opened] = set(s._driver.window_handles) - before
    s.window(opened)
    assert s._handles[-1] == opened and s._driver.current_window_handle == opened


def test_closing_windows(one_window, site):
    s = one_window
    with pytest.raises(errors.ActionError) as caught:
        s.close_window()
    assert caught.value.args == ("Невозможно закрыть единственное окно",)
    with pytest.raises(errors.ActionError) as caught:
        s.close_window(5)
    assert caught.value.args == ("Неверный индекс окна 5",)
    w1 = s._handles[0]
    s.new_window(site.url("/next"))
    s.close_window()
    assert s._handles == [w1] and s._driver.current_window_handle == w1
    s.new_window(site.url("/next"))
    s.new_window(site.url("/next"), True)
    _, w2, w3 = s._handles
    s.close_window(0)
    assert s._handles == [w2, w3] and s._driver.current_window_handle == w3
    assert w1 not in s._driver.window_handles


@pytest.fixture
def restored_size(page):
    rect = page._driver.get_window_rect()
    yield page
    page._driver.set_window_rect(**rect)


def test_set_rect(restored_size):
    s = restored_size
    s.set_rect(10, 20, 800, 600)
    assert s.rect() == (10, 20, 600, 800)
    s.set_rect(width=0, height=-5)
    assert s.rect() == (10, 20, 600, 800)
    s.set_rect(x=0, y=0)
    assert s.rect()[:2] == (0, 0)


def test_the_minimum_size_follows_the_page_size_order(restored_size):
    s = restored_size
    s.set_rect(width=300, height=100)
    x, y, height, width = s.rect()
    assert (width, height) == (516, 134)
    s.set_rect(width=700, height=100)
    assert s.rect()[2:] == (134, 700)


def test_a_search_in_a_window_that_went_away(one_window, site):
    s = one_window
    s.new_window(site.url("/next"))
    s._driver.close()
    with pytest.raises(errors.FatalError) as caught:
        s.get_element("#next", wait_timeout=0.5)
    assert caught.value.args == ("css selector, #next",)
    s.window(0)


# The page opened a window the session never met, and the window closed was
# the only one the session listed: it goes on in the one the driver has, as
# after a click that closes its own window, never in no window at all.
@pytest.mark.parametrize("index", [None, 0, -1])
def test_closing_the_last_listed_window_goes_on_in_one_the_page_opened(one_window, site, index):
    s = one_window
    main = s._handles[0]
    s._driver.execute_script("window.open(arguments[0])", site.url("/next"))
    [opened] = set(s._driver.window_handles) - {main}
    assert s._handles == [main]
    s.close_window(index)
    assert s._handles == [opened] and s._driver.current_window_handle == opened
    assert s.title == "Next"
